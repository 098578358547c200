/*
 * Adapts the install location and the game launch to the command boundary: the first passes on a
 * plain string, the second reads both arguments before anything starts and answers null on
 * success.
 */
#include "commands/launcher/launcher_commands.hpp"

#include "commands/launcher/game_launch.hpp"
#include "commands/launcher/install_location.hpp"

namespace orlix::launcher {

std::string get_default_install_dir(const platform::Platform& platform) {
    return default_install_dir(platform.locations);
}

Result<Json> run_launch_game(const CommandArgs& args, const CommandContext& context) {
    auto install_dir = args.string("installDir");
    if (!install_dir) return install_dir.failure();
    // Read second, so when both are missing the error names `installDir`.
    auto session_token = args.string("sessionToken");
    if (!session_token) return session_token.failure();
    auto launched = launch_game(context.settings, context.platform, *install_dir, *session_token);
    if (!launched) return launched.failure();
    return Json(nullptr);
}

}  // namespace orlix::launcher
