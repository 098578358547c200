#pragma once
// What an installation directory holds: the installed version, read from disk.

#include <filesystem>
#include <string>

namespace orlix::updater {

inline constexpr const char* game_executable_name = "Orlix.exe";
inline constexpr const char* version_file_name = "version.txt";
inline constexpr const char* manifest_file_name = "manifest.txt";
inline constexpr const char* staging_directory_name = ".patch_tmp";

// The installed version, or "" when the directory holds no game: "Orlix.exe"
// (an entry of any kind) must exist, and version.txt must be a regular file (no
// link, FIFO or device) of at most 64 KiB of UTF-8.
// The text is returned with surrounding Unicode white space removed.
std::string read_local_version(const std::filesystem::path& install_dir);

}  // namespace orlix::updater
