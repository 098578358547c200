#include "platform/name_key.hpp"

#include <windows.h>

#include <string>

namespace orlix::platform {

// LCMAP_UPPERCASE without LCMAP_LINGUISTIC_CASING, in the invariant locale, is
// the ordinal upper-casing the file system uses (no Turkish dotted I, no ß to
// SS); it maps code unit to code unit, so the length stays.
std::filesystem::path name_key(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    if (native.empty()) return path;
    std::wstring upper(native.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, native.data(),
                                       static_cast<int>(native.size()), upper.data(), static_cast<int>(upper.size()),
                                       nullptr, nullptr, 0);
    if (length != static_cast<int>(native.size())) return path;
    return std::filesystem::path(std::move(upper));
}

}  // namespace orlix::platform
