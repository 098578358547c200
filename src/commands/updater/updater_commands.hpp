#pragma once
// The updater's two commands at the command boundary.

#include "commands/command_args.hpp"
#include "commands/command_context.hpp"

namespace orlix::updater {

Result<Json> run_check_version(const CommandArgs& args, const CommandContext& context);
Result<Json> run_download_update(const CommandArgs& args, const CommandContext& context);

}  // namespace orlix::updater
