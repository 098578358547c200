#include "commands/launcher/launcher_commands.hpp"

namespace orlix::launcher {

std::string get_default_install_dir() { return "client"; }

Result<Json> run_launch_game(const CommandArgs& args, const CommandContext&) {
    auto install_dir = args.string("installDir");
    if (!install_dir) return install_dir.failure();
    auto session_token = args.string("sessionToken");
    if (!session_token) return session_token.failure();
    return fail("launch_game is not implemented yet");
}

}  // namespace orlix::launcher
