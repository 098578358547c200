#pragma once
// One headless call of a page command: the same handler and settings as the
// launcher, with events and the outcome printed as JSON lines on stdout.

#include <string>

#include "base/json.hpp"

namespace orlix::invoke {

// Runs `command` with `args`, printing one line per event and then
// {"ok":RESULT} or {"err":"TEXT"}. Returns the process exit status (0 or 1).
int run_command(const std::string& command, Json args);

}  // namespace orlix::invoke
