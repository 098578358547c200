/*
 * Words a launcher failure for the player and shows it in a message box. tell_player asks in a
 * fixed order: the switch that silences it entirely, then the file that takes the text in place of
 * a window, and last MessageBoxW, which blocks until the box is closed. When both variables are
 * set, the switch wins and no file is written.
 */
#include "shell/webview2/startup_failure.hpp"

#include <windows.h>

#include <cstdio>

#include "platform/own_process.hpp"
#include "platform/windows/wide_text.hpp"
#include "shell/page_recovery.hpp"

namespace orlix::shell::webview2 {
namespace {

// Where players get the Evergreen WebView2 Runtime.
constexpr const wchar_t* runtime_download_page = L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Only the exact value "1" counts; unset, empty or "true" leaves the box on.
bool message_boxes_switched_off() {
    const auto value = platform::environment_variable("ORLIX_TEST_NO_MESSAGE_BOX");
    return value && *value == "1";
}

// Test runs read the box's text from a file instead of a window.
bool write_text_for_test(const std::wstring& text) {
    const auto target = platform::environment_variable("ORLIX_TEST_MESSAGE_BOX_TEXT");
    if (!target || target->empty()) return false;
    const std::wstring path = platform::windows::to_wide(*target);
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
        const std::string utf8 = platform::windows::to_utf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        std::fclose(file);
    }
    // Naming a target is enough to suppress the window, even if the file could not be opened, so
    // an unattended run does not hang on a box.
    return true;
}

}  // namespace

std::wstring startup_failure_message(StartupFailure failure, std::string_view detail) {
    const std::wstring details = L"\n\nDetails: " + platform::windows::to_wide(detail);
    switch (failure) {
        case StartupFailure::RuntimeMissing:
            return std::wstring(L"Orlix cannot start because the Microsoft Edge WebView2 Runtime is missing on this "
                                L"computer.\n\nInstall the Evergreen WebView2 Runtime from ") +
                   runtime_download_page + L" and start Orlix again." + details;
        case StartupFailure::FileDamaged:
            return L"Orlix Launcher cannot start because one of its files is missing or damaged. Please reinstall "
                   L"Orlix Launcher." +
                   details;
        case StartupFailure::PageStopped:
            // The player had the page; the details are for stderr only.
            return platform::windows::to_wide(page_stopped_text);
        case StartupFailure::Configuration:
            return L"Orlix cannot start: its configuration could not be built." + details;
        // Leaves the switch for the return below it, which also gives a text to a value outside
        // the enumerators, so every path returns one.
        case StartupFailure::ShellFailed:
            break;
    }
    return L"Orlix cannot start: its window could not be opened." + details;
}

void tell_player(StartupFailure failure, std::string_view detail) {
    if (message_boxes_switched_off()) return;
    const std::wstring text = startup_failure_message(failure, detail);
    if (write_text_for_test(text)) return;
    MessageBoxW(nullptr, text.c_str(), L"Orlix", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace orlix::shell::webview2
