#pragma once
// A launcher that cannot start tells the player: the launcher has no console,
// so besides the fixed text on stderr a message box says what went wrong --
// for a missing WebView2 runtime, also where to get it; for a missing or
// damaged file of the launcher's own, that reinstalling mends it. Tests switch
// the box off with ORLIX_TEST_NO_MESSAGE_BOX=1, or have its text written to
// the file ORLIX_TEST_MESSAGE_BOX_TEXT names (UTF-8) in its place. Main thread.

#include <string>
#include <string_view>

namespace orlix::shell::webview2 {

enum class StartupFailure {
    RuntimeMissing,  // no WebView2 runtime installed
    FileDamaged,     // WebView2Loader.dll beside the launcher missing or no usable DLL
    ShellFailed,     // the window or the web view could not be made
    Configuration,   // building the application configuration failed
    PageStopped,     // the page's processes failed past recovery (shell/page_recovery.hpp)
};

// The message box's text for `failure`, `detail` being the stderr text.
std::wstring startup_failure_message(StartupFailure failure, std::string_view detail);

// Shows it and waits until the player has closed it, unless switched off.
void tell_player(StartupFailure failure, std::string_view detail);

}  // namespace orlix::shell::webview2
