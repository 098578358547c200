#pragma once
// Paths from and to the launcher's UTF-8 text, on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace orlix::platform {

// The path a UTF-8 text names (UTF-16 on Windows, the bytes as they are elsewhere).
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text; what cannot be represented becomes U+FFFD.
std::string path_to_text_lossy(const std::filesystem::path& path);

}  // namespace orlix::platform
