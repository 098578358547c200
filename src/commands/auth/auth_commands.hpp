/*
 * Declares command handlers with one common signature: arguments and context in, JSON or a failure
 * out.
 */
#pragma once
// The account and session commands at the command boundary.

#include "commands/command_args.hpp"
#include "commands/command_context.hpp"

namespace orlix::auth {

// Answers the new session as an object with `token` and `username`; it is not stored.
Result<Json> run_login(const CommandArgs& args, const CommandContext& context);
Result<Json> run_logout(const CommandArgs& args, const CommandContext& context);
Result<Json> run_validate_session(const CommandArgs& args, const CommandContext& context);
Result<Json> run_store_token(const CommandArgs& args, const CommandContext& context);
// Answers null when no session is stored.
Result<Json> run_load_token(const CommandArgs& args, const CommandContext& context);
Result<Json> run_delete_token(const CommandArgs& args, const CommandContext& context);

}  // namespace orlix::auth
