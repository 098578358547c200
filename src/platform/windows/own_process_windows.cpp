/*
 * Reads the running process's executable path, arguments and environment through the Win32 API,
 * and ends or restarts the process. Arguments and variables leave as UTF-8, while the path stays
 * wide. A restart looks up the executable, starts it again and exits only once the new process
 * exists, so a failed start leaves this one running.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/own_process.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {

Result<std::filesystem::path> current_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return windows::last_error_failure();
        // A length equal to the buffer size means the path was cut off, so the buffer grows from
        // 260 to 520 characters and so on until the path fits with room to spare.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> own_arguments() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return {};
    std::vector<std::string> result;
    // Index 0 holds the program name, so the arguments start at 1.
    for (int i = 1; i < count; ++i) result.push_back(windows::to_utf8(arguments[i]));
    LocalFree(arguments);
    return result;
}

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = windows::to_wide(name);
    // Without a buffer the call counts the terminating null: "abc" gives 4 here and 3 below. A
    // variable that is set but empty gives 1 and then 0, so it is reported as absent.
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (length == 0 || length >= size) return std::nullopt;
    value.resize(length);
    return windows::to_utf8(value);
}

void exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

Status restart_process() {
    const auto executable = current_executable_path();
    if (!executable) return executable.failure();
    // The new process gets this one's command line unchanged, program name included.
    std::wstring command_line = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a mutable copy.
    if (!CreateProcessW(executable->c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return windows::last_error_failure();
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    exit_process(0);
}

}  // namespace orlix::platform
