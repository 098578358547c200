#pragma once
// UTF-8 text (archive entry names, manifest lines) as a file system path. On
// Windows the path's native form is UTF-16, so the bytes must be read as
// UTF-8 rather than in the process's code page.

#include <filesystem>
#include <string>
#include <string_view>

namespace orlix {

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace orlix
