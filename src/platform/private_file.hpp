#pragma once
// Writing a small file only the current user may read.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/os_error.hpp"

namespace orlix::platform {

// Creates the file, or truncates it when present, and writes all bytes. The
// file is opened without following a symbolic link (on Windows any reparse
// point), must belong to the current user, and is left readable by that user
// alone: mode 0600 on Linux, a protected DACL with one entry for the user on
// Windows. A link fails with the system's "too many levels of symbolic links"
// (Linux) or ERROR_STOPPED_ON_SYMLINK (Windows); another user's file with
// "Operation not permitted" or ERROR_ACCESS_DENIED. Safe to call from any thread.
std::optional<OsError> write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orlix::platform
