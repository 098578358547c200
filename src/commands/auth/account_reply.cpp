/*
 * Picks the known members out of a parsed reply, turning a missing or mistyped one into an absent
 * value so that callers need no type checks.
 */
#include "commands/auth/account_reply.hpp"

namespace orlix::auth {
namespace {

std::optional<std::string> string_member(const Json& reply, const char* name) {
    const auto member = reply.find(name);
    if (member == reply.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

}  // namespace

AccountReply read_account_reply(const Json& reply) {
    AccountReply fields;
    if (!reply.is_object()) return fields;
    fields.token = string_member(reply, "token");
    fields.error = string_member(reply, "error");
    const auto valid = reply.find("valid");
    // The type test must come first, since get<bool> throws on another type; 1 or "true" gives
    // false.
    fields.valid = valid != reply.end() && valid->is_boolean() && valid->get<bool>();
    return fields;
}

}  // namespace orlix::auth
