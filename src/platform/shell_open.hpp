#pragma once
// Starting a program through the desktop shell.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace orlix::platform {

// Starts `program` with the verb "open", the parameter string as it is, and a
// normal visible window, without waiting for it. Windows only; elsewhere it
// fails with "starting a program through the shell is not available here".
// Other failures: "<system message> (os error <n>)".
Status shell_open(const std::filesystem::path& program, const std::string& parameters);

}  // namespace orlix::platform
