#pragma once
// What makes the view a browser rather than the launcher's page is turned
// off: the browser's accelerator keys (reload, print, find, save, back,
// developer tools; developer tools stay in debug builds), zoom by keys, wheel
// and pinch, the status bar, swipe navigation, and every context menu entry
// but the editing ones (shell/context_menu.hpp). Copy, cut, paste, select
// all and undo in the inputs are the page's own keys and keep working.
// Main thread.

#include "shell/webview2/com_ptr.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace orlix::shell::webview2 {

enum class DebugBuild { No, Yes };

// Settings a runtime too old to know are left as they are: each arrived with
// a newer interface, and the launcher still runs without it.
HRESULT turn_off_browser_features(const ComPtr<ICoreWebView2Settings>& settings, DebugBuild debug);

// Trims every context menu the view is about to show.
HRESULT trim_context_menus(const ComPtr<ICoreWebView2>& view);

}  // namespace orlix::shell::webview2
