/*
 * Converts between UTF-8 text and paths, going through UTF-16 where paths are wide and handing the
 * bytes over where they are narrow.
 */
#include "platform/path_text.hpp"

#include "base/text_encoding.hpp"

namespace orlix::platform {

// Windows paths are UTF-16; elsewhere they are bytes, UTF-8 by convention.
#ifdef _WIN32

std::filesystem::path path_from_utf8(std::string_view text) {
    const std::u16string units = text::to_utf16(text);
    // wchar_t has 16 bits on Windows, so units copy one for one and surrogate pairs stay intact.
    return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

std::string path_to_text_lossy(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    return text::from_utf16_lossy(std::u16string(native.begin(), native.end()));
}

#else

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_text_lossy(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

#endif

}  // namespace orlix::platform
