#include "commands/auth/auth_commands.hpp"

namespace orlix::auth {
namespace {

Result<Json> not_implemented(const CommandArgs& args) {
    return fail(std::string(args.command()) + " is not implemented yet");
}

}  // namespace

Result<Json> run_login(const CommandArgs& args, const CommandContext&) { return not_implemented(args); }
Result<Json> run_logout(const CommandArgs& args, const CommandContext&) { return not_implemented(args); }
Result<Json> run_validate_session(const CommandArgs& args, const CommandContext&) { return not_implemented(args); }
Result<Json> run_store_token(const CommandArgs& args, const CommandContext&) { return not_implemented(args); }
Result<Json> run_load_token(const CommandArgs& args, const CommandContext&) { return not_implemented(args); }
Result<Json> run_delete_token(const CommandArgs& args, const CommandContext&) { return not_implemented(args); }

}  // namespace orlix::auth
