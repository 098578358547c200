/*
 * Turns a Windows error code into an OsError that pairs the number with the system's own message
 * as UTF-8, or with a plain fallback text when the system has none.
 */
#include <windows.h>

#include "platform/os_error_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {

OsError os_error(long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) return {code, "Unknown error " + std::to_string(code)};
    std::wstring message(buffer, length);
    LocalFree(buffer);
    // System messages end with a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) message.pop_back();
    return {code, windows::to_utf8(message)};
}

// The error is read as the argument, before FormatMessageW or LocalFree can change the thread's
// value.
OsError last_os_error() { return os_error(static_cast<long>(GetLastError())); }

}  // namespace orlix::platform
