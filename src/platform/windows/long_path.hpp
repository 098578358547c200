#pragma once
// Extended-length paths ("\\?\C:\…", "\\?\UNC\server\share\…") for the
// Windows calls of the file layer. Without the prefix a path of MAX_PATH (260)
// characters or more fails, and a deep game tree below a long user profile
// reaches that. With it the system takes the path as it stands: no "/" is
// turned into "\", no "." or ".." resolved, no trailing dot or blank dropped.
// So the path is made full by GetFullPathNameW first, which does that
// clean-up the way the system would have done it for the plain path.

#include <filesystem>
#include <string>
#include <string_view>

namespace orlix::platform::windows {

// A full path ("C:\dir", "\\server\share\dir") in its extended-length form.
// A path that already has a "\\?\", "\??\" or "\\.\" prefix, and anything that
// is neither a drive nor a UNC path, stays as it is.
std::wstring extended_length_form(std::wstring_view full_path);

// `path` made full against the current directory (as the system resolves a
// relative path) and given the extended-length prefix. A prefixed path and an
// empty one stay as they are; so does a path GetFullPathNameW refuses, for the
// call that uses it to fail with the system's text.
std::filesystem::path long_path(const std::filesystem::path& path);

}  // namespace orlix::platform::windows
