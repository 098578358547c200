#include "commands/updater/updater_commands.hpp"

#include "base/utf8_path.hpp"
#include "commands/updater/check_version.hpp"
#include "commands/updater/update_run.hpp"

namespace orlix::updater {

Result<Json> run_check_version(const CommandArgs& args, const CommandContext& context) {
    auto install_dir = args.string("installDir");
    if (!install_dir) return install_dir.failure();
    auto result = check_version(context.settings, *install_dir);
    if (!result) return result.failure();
    return to_json(*result);
}

Result<Json> run_download_update(const CommandArgs& args, const CommandContext& context) {
    auto install_dir = args.string("installDir");
    if (!install_dir) return install_dir.failure();
    auto run = download_update(path_from_utf8(*install_dir), context);
    if (!run) return run.failure();
    return Json(nullptr);
}

}  // namespace orlix::updater
