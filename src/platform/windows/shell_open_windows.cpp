#include <windows.h>
#include <shellapi.h>

#include "platform/shell_open.hpp"
#include "platform/windows/system_calls.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {

Status shell_open(const std::filesystem::path& program, const std::string& parameters) {
    const std::wstring wide_parameters = windows::to_wide(parameters);
    // The shell takes no extended-length path: the program goes as given.
    windows::note_system_call(L"ShellExecuteW", {program.native(), wide_parameters});
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), wide_parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // Values above 32 mean the program was started.
    if (started > 32) return Ok{};
    return windows::last_error_failure();
}

}  // namespace orlix::platform
