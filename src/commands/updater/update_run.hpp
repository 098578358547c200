#pragma once
// The download_update run: from the catalogue to an installation of the newest
// version the catalogue offers, one archive at a time.

#include <filesystem>

#include "commands/command_context.hpp"
#include "base/result.hpp"

namespace orlix::updater {

inline constexpr const char* update_running_text = "An update is already running for this directory.";
inline constexpr const char* update_lock_file_name = "update.lock";

// Ends with the first failure's text. Nothing is retried or rolled back, and
// after a failure the staging directory stays with whatever it holds.
Status download_update(const std::filesystem::path& install_dir, const CommandContext& context);

}  // namespace orlix::updater
