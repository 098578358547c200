#pragma once
// The launcher's start-up: registers the shell's modules (their page scripts
// and commands), builds the configuration on the start-up thread, runs the
// window until it is closed and ends the process at once, abandoning any
// running command. It never returns.
//
// Start-up failures go to stderr: the configuration ones as in
// app/startup.hpp (status 101); a shell that cannot start (no display) as
// "error while running application: <error>" (status 1).

#include <span>

#include "shell/assets.hpp"

namespace orlix::shell {

[[noreturn]] void run_launcher(std::span<const EmbeddedAsset> assets);

}  // namespace orlix::shell
