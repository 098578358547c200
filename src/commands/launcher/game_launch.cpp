/*
 * Trades the session token for a launcher token, writes that to a file in the temp folder and then
 * starts the game, stopping at the first step that fails.
 */
#include "commands/launcher/game_launch.hpp"

#include "base/utf8_path.hpp"
#include "commands/auth/account_client.hpp"
#include "platform/private_file.hpp"

namespace orlix::launcher {

std::filesystem::path launch_token_path(const platform::SystemLocations& locations) {
    return locations.temp_dir() / "orlix_launch.token";
}

Status launch_game(const Settings& settings, const platform::Platform& platform, const std::string& install_dir,
                   const std::string& session_token) {
    auto launcher_token = auth::fetch_launcher_token(settings, session_token);
    if (!launcher_token) return launcher_token.failure();
    const auto written = platform::write_private_file(launch_token_path(platform.locations), *launcher_token);
    // Wiped before the write's outcome is checked, so the failure return below clears this copy
    // too.
    wipe(*launcher_token);
    // `written` holds the error: a set value means the write failed.
    if (written) return fail(to_text(*written));

    const std::filesystem::path game = path_from_utf8(install_dir) / "Orlix.exe";
    if (const auto error = platform.processes.start_detached(game)) return fail("Failed to launch game: " + to_text(*error));
    return Ok{};
}

}  // namespace orlix::launcher
