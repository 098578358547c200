#pragma once
// The install location and game launch commands at the command boundary.

#include <string>

#include "commands/command_args.hpp"
#include "commands/command_context.hpp"

namespace orlix::launcher {

// Answers at once on the calling thread; never fails.
std::string get_default_install_dir(const platform::Platform& platform);
Result<Json> run_launch_game(const CommandArgs& args, const CommandContext& context);

}  // namespace orlix::launcher
