#pragma once
// The launcher's own process: its executable, its arguments, its environment,
// its end and its restart. Safe to call from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace orlix::platform {

// The file the running program was started from. On Linux it stays the path
// even after the file has been replaced by an update.
// Fails with "<system message> (os error <n>)".
Result<std::filesystem::path> current_executable_path();

// The program's command-line arguments after the program path, as UTF-8.
std::vector<std::string> own_arguments();

// An environment variable as UTF-8; none when it is not set.
std::optional<std::string> environment_variable(const char* name);

// Ends the process at once with the exit code, without unwinding.
[[noreturn]] void exit_process(int code);

// Starts the program's executable anew with the same arguments and ends this
// process. Returns only on failure, with "<system message> (os error <n>)".
Status restart_process();

}  // namespace orlix::platform
