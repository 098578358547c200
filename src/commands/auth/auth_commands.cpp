/*
 * Turns command arguments into calls on the account service and the credential store, and their
 * results into JSON. Arguments are read before the call they feed, so a bad one fails with the
 * argument error text and has no side effect. The commands that use the credential store hand that
 * work to the blocking pool and wait for it, while the others call the account client directly.
 * Signing in does not store the session; that takes a separate store command. A command with
 * nothing to report answers JSON null.
 */
#include "commands/auth/auth_commands.hpp"

#include "commands/auth/account_client.hpp"
#include "commands/auth/blocking_call.hpp"
#include "commands/auth/session_store.hpp"

namespace orlix::auth {
namespace {

// `args` must be an object holding `email` and `password` as strings.
Result<std::pair<std::string, std::string>> read_login_args(const CommandArgs& args) {
    auto value = args.value("args");
    if (!value) return value.failure();
    // The first star unwraps the Result, the second the pointer inside it, so this refers to the
    // caller's JSON without copying it.
    const Json& login = **value;
    if (!login.is_object()) return fail(args.argument_error("args", invalid_type(login, "struct LoginArgs")));
    std::pair<std::string, std::string> fields;
    // The order decides which error is reported: with both members missing, the text names
    // `email`.
    for (const char* name : {"email", "password"}) {
        const auto member = login.find(name);
        if (member == login.end()) return fail(args.argument_error("args", std::string("missing field `") + name + "`"));
        if (!member->is_string()) return fail(args.argument_error("args", invalid_type(*member, "a string")));
        (name == std::string_view("email") ? fields.first : fields.second) = member->get<std::string>();
    }
    return fields;
}

}  // namespace

Result<Json> run_login(const CommandArgs& args, const CommandContext& context) {
    auto fields = read_login_args(args);
    if (!fields) return fields.failure();
    auto session = sign_in(context.settings, fields->first, fields->second);
    // Wiped before the outcome is looked at, so a failed sign-in clears this copy of the password
    // too.
    wipe(fields->second);
    if (!session) return session.failure();
    return to_json(*session);
}

Result<Json> run_logout(const CommandArgs& args, const CommandContext& context) {
    auto token = args.string("token");
    if (!token) return token.failure();
    // Returns nothing to check, so logout succeeds even when the service cannot be reached.
    sign_out(context.settings, *token);
    return Json(nullptr);
}

Result<Json> run_validate_session(const CommandArgs& args, const CommandContext& context) {
    auto token = args.string("token");
    if (!token) return token.failure();
    auto valid = validate_session(context.settings, *token);
    if (!valid) return valid.failure();
    return Json(nullptr);
}

Result<Json> run_store_token(const CommandArgs& args, const CommandContext& context) {
    auto token = args.string("token");
    if (!token) return token.failure();
    auto username = args.string("username");
    if (!username) return username.failure();
    const auto& store = context.platform.credentials;
    SessionResult session{std::move(*token), std::move(*username)};
    // The references stay valid because on_blocking_pool waits for the task's outcome before it
    // returns; returning earlier would leave them dangling.
    auto stored = on_blocking_pool(context.runtime, [&store, &session] { return store_session(store, session); });
    wipe(session.token);
    if (!stored) return stored.failure();
    return Json(nullptr);
}

Result<Json> run_load_token(const CommandArgs&, const CommandContext& context) {
    const auto& store = context.platform.credentials;
    auto loaded = on_blocking_pool(context.runtime, [&store] { return load_session(store); });
    if (!loaded) return loaded.failure();
    // Success with an empty optional means that no session is stored, which is answered with null
    // rather than a failure.
    if (!loaded->has_value()) return Json(nullptr);
    return to_json(**loaded);
}

Result<Json> run_delete_token(const CommandArgs&, const CommandContext& context) {
    const auto& store = context.platform.credentials;
    auto deleted = on_blocking_pool(context.runtime, [&store] { return delete_session(store); });
    if (!deleted) return deleted.failure();
    return Json(nullptr);
}

}  // namespace orlix::auth
