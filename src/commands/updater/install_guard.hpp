#pragma once
// Keeps an update away from a folder that holds something other than the game.
// The clean-up deletes every file that the game's list does not name, so a run
// pointed at a folder of the player's other files would delete them all.

#include <filesystem>

#include "base/result.hpp"

namespace orlix::updater {

inline constexpr const char* foreign_directory_text =
    "The install directory is not empty and holds no Orlix installation. Choose an empty folder.";

// Succeeds for a missing or empty directory, and for one holding "Orlix.exe",
// the staging directory, or both version.txt and manifest.txt (entries of any
// kind). Fails with the text above otherwise, or with the operating
// system's text when the directory exists but cannot be listed.
Status check_install_directory(const std::filesystem::path& install_dir);

}  // namespace orlix::updater
