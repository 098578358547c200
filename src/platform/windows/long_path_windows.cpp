/*
 * Turns paths into their extended-length form. long_path passes empty and already prefixed paths
 * through, has the system make the others full, then lets extended_length_form pick the prefix by
 * the kind of path. Full paths must come first, because the prefix switches off the system's own
 * clean-up.
 */
#include "platform/windows/long_path.hpp"

#include <windows.h>

namespace orlix::platform::windows {
namespace {

constexpr std::wstring_view extended_prefix = L"\\\\?\\";
constexpr std::wstring_view extended_unc_prefix = L"\\\\?\\UNC\\";

bool has_system_prefix(std::wstring_view path) {
    for (std::wstring_view prefix : {L"\\\\?\\", L"\\??\\", L"\\\\.\\"}) {
        if (path.starts_with(prefix)) return true;
    }
    return false;
}

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool is_drive_path(std::wstring_view path) {
    // "C:\dir" passes, but "C:dir" does not: without the backslash it is relative to the drive's
    // current directory.
    return path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && path[2] == L'\\';
}

bool is_unc_path(std::wstring_view path) { return path.size() > 2 && path.starts_with(L"\\\\"); }

// GetFullPathNameW answers the length it needs when the buffer is too small;
// a path can change under it (the current directory), so it is asked again.
std::wstring full_path_of(const std::wstring& path) {
    std::wstring buffer(path.size() + MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return {};
        // On success the length leaves out the terminating null, otherwise it includes it. If 300
        // is the answer to a 270-character buffer, the next call with 300 returns 299 and passes
        // this test.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length, L'\0');
    }
    // Empty means failure, for which long_path returns the path it was given.
    return {};
}

}  // namespace

std::wstring extended_length_form(std::wstring_view full_path) {
    if (has_system_prefix(full_path)) return std::wstring(full_path);
    if (is_drive_path(full_path)) return std::wstring(extended_prefix).append(full_path);
    // The two leading backslashes are dropped because the prefix replaces them: "\\server\share"
    // becomes "\\?\UNC\server\share".
    if (is_unc_path(full_path)) return std::wstring(extended_unc_prefix).append(full_path.substr(2));
    return std::wstring(full_path);
}

std::filesystem::path long_path(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    if (native.empty() || has_system_prefix(native)) return path;
    const std::wstring full = full_path_of(native);
    if (full.empty()) return path;
    return std::filesystem::path(extended_length_form(full));
}

}  // namespace orlix::platform::windows
