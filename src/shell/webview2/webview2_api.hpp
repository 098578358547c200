#pragma once
// The one place the host includes WebView2.h, after what mingw-w64 needs for it.

#include "shell/webview2/webview2_compat.hpp"

#include <WebView2.h>

namespace orlix::shell::webview2 {

// The loader's one entry point the host calls, as WebView2.h declares it.
using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                          ICoreWebView2EnvironmentOptions* options,
                                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace orlix::shell::webview2
