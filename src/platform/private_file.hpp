#pragma once
// Writing a small file only the current user may read.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/os_error.hpp"

namespace orlix::platform {

// Creates the file, or truncates it when present, and writes all bytes. On
// Linux the file is opened without following a symbolic link (the temporary
// directory is shared between users), must belong to the current user, and
// gets mode 0600. Safe to call from any thread.
std::optional<OsError> write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orlix::platform
