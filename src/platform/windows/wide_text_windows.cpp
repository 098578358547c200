/*
 * Converts between UTF-8 and UTF-16 and turns the thread's last Windows error into a failure text.
 * Each conversion asks for the size, then fills a string of exactly that size. Lengths are passed
 * explicitly, so the input needs no terminating null.
 */
#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace orlix::platform::windows {

std::wstring to_wide(std::string_view utf8) {
    // The Win32 call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

Failure last_error_failure() {
    // Saved first, because the calls below can change the thread's error value.
    const DWORD error = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string message = length ? to_utf8(std::wstring_view(buffer, length)) : "Unknown error";
    if (buffer) LocalFree(buffer);
    // Without the line break the number stays on the same line: code 5 reads "Access is denied.
    // (os error 5)" on an English system.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return fail(message + " (os error " + std::to_string(error) + ")");
}

}  // namespace orlix::platform::windows
