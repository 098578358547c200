#pragma once
// Paths from and to the launcher's UTF-8 text (archive entry names, settings,
// manifest lines, messages). A Windows path is UTF-16, so its text must be
// converted rather than read in the process's code page; elsewhere a path is
// bytes, UTF-8 by convention. Pure functions, safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlix {

// The path a UTF-8 text names. Malformed UTF-8 becomes U+FFFD on Windows and
// stays as it is elsewhere.
std::filesystem::path path_from_utf8(std::string_view text);

// The text that names exactly this path, so that path_from_utf8 gives it back:
// elsewhere the bytes as they are; on Windows none for a name that has no
// UTF-8 form (an unpaired surrogate).
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

// The path as well-formed UTF-8 for showing it: what cannot be represented
// (an unpaired surrogate, malformed bytes) becomes U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

}  // namespace orlix
