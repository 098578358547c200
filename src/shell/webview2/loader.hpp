#pragma once
// WebView2Loader.dll, loaded at run time from the launcher's own directory
// (never searched for elsewhere) and kept loaded while the process runs.
// Main thread.

#include <windows.h>

#include <string>

#include "base/handle.hpp"
#include "base/result.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace orlix::shell::webview2 {

inline constexpr const wchar_t* loader_file_name = L"WebView2Loader.dll";

struct Loader {
    Handle<std::remove_pointer_t<HMODULE>, &FreeLibrary> module;
    CreateEnvironmentFunction create_environment = nullptr;
};

// Fails with "WebView2Loader.dll could not be loaded: <system message> (os
// error <n>)" when the file is missing or no loadable DLL, and with
// "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions" when
// it lacks the entry point.
Result<Loader> load_loader();

// "<system message> (HRESULT 0x<8 hex digits>)".
std::string hresult_text(HRESULT result);

}  // namespace orlix::shell::webview2
