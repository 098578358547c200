#pragma once
// The path as the system's calls must be given it, for code that opens files
// through the standard library (streams, std::filesystem): on Windows full and
// with the extended-length prefix, so a path of 260 characters or more (a deep
// game tree below a long user profile) opens too; elsewhere as it is.

#include <filesystem>

namespace orlix::platform {

std::filesystem::path system_path(const std::filesystem::path& path);

}  // namespace orlix::platform
