#pragma once
// Starting the installed game with a fresh launcher token.

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "base/settings.hpp"
#include "platform/platform.hpp"

namespace orlix::launcher {

// The file the game reads its launcher token from.
std::filesystem::path launch_token_path(const platform::SystemLocations& locations);

// Fetches a launcher token with the session token, writes it into
// `orlix_launch.token` in the user's temporary directory (its UTF-8 bytes,
// nothing else), then starts <install_dir>/Orlix.exe and lets it go.
// Fails with the token exchange's text, with "<system message> (os error <n>)"
// when the token file cannot be written (nothing started), or with
// "Failed to launch game: " and the same form when the game cannot start.
Status launch_game(const Settings& settings, const platform::Platform& platform, const std::string& install_dir,
                   const std::string& session_token);

}  // namespace orlix::launcher
