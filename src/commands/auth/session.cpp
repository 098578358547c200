/*
 * Converts a session to JSON text and back. Writing builds a JSON object, serializes it into a
 * SecretText and then wipes the strings in that object. Reading checks the raw bytes and the
 * nesting first, then parses with a callback that watches the keys, and lastly checks the members
 * and moves their values into a SessionResult.
 */
#include "commands/auth/session.hpp"

#include <optional>
#include <set>

#include "commands/command_args.hpp"
#include "base/json_text_check.hpp"

namespace orlix::auth {

Json to_json(const SessionResult& session) {
    Json json = Json::object();
    json["token"] = session.token;
    json["username"] = session.username;
    return json;
}

SecretText write_session_text(const SessionResult& session) {
    Json json = to_json(session);
    SecretText text(to_compact_json(json));
    // to_json made copies, so these wipes leave the caller's session intact; they must follow the
    // serialization above, which still needs the values.
    wipe(json["token"].get_ref<std::string&>());
    wipe(json["username"].get_ref<std::string&>());
    return text;
}

namespace {

// The reader's description quotes the text it read last, which may be part of
// the token; the failure text is logged, so that quote is left out.
std::string without_text_read(std::string description) {
    const auto quote = description.find("; last read:");
    if (quote != std::string::npos) description.erase(quote);
    return description;
}

}  // namespace

Result<SessionResult> parse_session_text(std::string_view text) {
    if (auto fault = find_non_json_byte(text)) return fail(*fault);
    if (auto too_deep = find_excess_nesting(text)) return fail(*too_deep);
    // Repeats are judged among the record's own members only; values of
    // skipped members are not inspected.
    std::set<std::string> seen;
    std::string repeated;
    // Repeats have to be caught during the parse, because the finished object holds one value per
    // key. Depth 1 means a key of the outermost object: in {"a":{"token":1},"token":"x"} the inner
    // `token` arrives at depth 2 and is not counted.
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second &&
            repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        // True keeps the element; false would make the parser drop it from the document.
        return true;
    };
    Json document;
    try {
        document = Json::parse(text.begin(), text.end(), callback);
    } catch (const Json::exception& error) {
        return fail(without_text_read(error.what()));
    }
    if (!document.is_object()) return fail(invalid_type(document, "struct SessionResult"));
    if (!repeated.empty() && (repeated == "token" || repeated == "username")) {
        return fail("duplicate field `" + repeated + "`");
    }
    SessionResult session;
    for (const char* name : {"token", "username"}) {
        const auto member = document.find(name);
        if (member == document.end()) return fail(std::string("missing field `") + name + "`");
        if (!member->is_string()) return fail(invalid_type(*member, "a string"));
        // A reference into the document, so the wipe below clears the parsed copy itself, once the
        // session has its own.
        std::string& value = member->get_ref<std::string&>();
        (name == std::string_view("token") ? session.token : session.username) = value;
        wipe(value);
    }
    return session;
}

}  // namespace orlix::auth
