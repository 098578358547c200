/*
 * Loads the WebView2 loader DLL from the executable's directory, looks up its one entry point, and
 * turns HRESULTs into readable text. Each failing step of load_loader returns at once with a
 * message that starts with the DLL's name.
 */
#include "shell/webview2/loader.hpp"

#include <cstdio>

#include "platform/own_process.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::shell::webview2 {

Result<Loader> load_loader() {
    const std::string name = platform::windows::to_utf8(loader_file_name);
    auto executable = platform::current_executable_path();
    if (!executable) return fail(name + " could not be loaded: " + executable.error());
    const std::filesystem::path path = executable->parent_path() / loader_file_name;
    Loader loader;
    // By its full path, and with its own dependencies from the system
    // directory only, so no DLL of the current directory is picked up.
    loader.module.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR));
    if (!loader.module) return fail(name + " could not be loaded: " + platform::windows::last_error_failure().text);
    // GetProcAddress answers a generic function pointer; going through void* avoids a compiler
    // warning about casting between unrelated function types.
    loader.create_environment = reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(loader.module.get(), "CreateCoreWebView2EnvironmentWithOptions")));
    if (!loader.create_environment) return fail(name + " has no CreateCoreWebView2EnvironmentWithOptions");
    // Module and function pointer travel together, because the pointer is valid only while the DLL
    // stays loaded.
    return loader;
}

std::string hresult_text(HRESULT result) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // A length of 0 means the system has no text for this code. The text is copied before the
    // buffer, which FormatMessageW allocated, goes back through LocalFree.
    std::string message = length ? platform::windows::to_utf8(std::wstring_view(buffer, length)) : "Unknown error";
    if (buffer) LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
    // Needs 11 characters: "0x", eight digits and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return message + " (HRESULT " + code + ")";
}

}  // namespace orlix::shell::webview2
