#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/os_error.hpp"
#include "platform/own_process.hpp"

namespace orlix::platform {
namespace {

Failure os_failure(int error) { return fail(os_error_text_from_errno(error)); }

// The command line as the kernel keeps it: arguments separated by NUL.
std::vector<std::string> full_command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // "a", NUL, "bc", NUL gives "a" and "bc": the final NUL adds no empty argument, while an empty
    // one in the middle is kept. An unreadable file gives an empty list.
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

}  // namespace

Result<std::filesystem::path> current_executable_path() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return os_failure(errno);
    // readlink writes no terminating NUL, so its length sets the end.
    buffer.resize(static_cast<std::size_t>(length));
    // Once an update has been renamed over the executable, the kernel names the
    // old file "<path> (deleted)"; the path itself now holds the new launcher.
    constexpr std::string_view deleted = " (deleted)";
    if (buffer.size() > deleted.size() && buffer.ends_with(deleted)) {
        std::string original = buffer.substr(0, buffer.size() - deleted.size());
        std::error_code ignored;
        // The suffix is dropped just when the shorter path exists; otherwise the kernel's text is
        // returned unchanged.
        if (std::filesystem::exists(original, ignored)) return std::filesystem::path(original);
    }
    return std::filesystem::path(buffer);
}

std::vector<std::string> own_arguments() {
    auto arguments = full_command_line();
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// _Exit runs no destructors and no atexit handlers, so needed clean-up must come before.
void exit_process(int code) { std::_Exit(code); }

Status restart_process() {
    const auto executable = current_executable_path();
    if (!executable) return executable.failure();
    auto arguments = full_command_line();
    if (arguments.empty()) arguments.push_back(executable->string());
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must stay unchanged until execv.
    // The null added below ends the list.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(executable->c_str(), argv.data());
    // Reached only when execv failed, since success replaces the process.
    return os_failure(errno);
}

}  // namespace orlix::platform
