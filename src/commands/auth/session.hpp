#pragma once
// The signed-in player as the launcher passes it around and stores it.

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/secret_bytes.hpp"

namespace orlix::auth {

struct SessionResult {
    std::string token;     // opaque, used verbatim
    std::string username;  // the e-mail address exactly as typed at sign-in
};

// {"token":…,"username":…}: members in this order.
Json to_json(const SessionResult& session);

// The session text: compact JSON, `token` first; only the quotation mark, the
// backslash and control characters escaped.
SecretText write_session_text(const SessionResult& session);

// Strict reading of a session text: one JSON object, optionally surrounded by
// white space, with string members `token` and `username`; other members are
// skipped. Fails with the JSON reader's description on a missing, mistyped or
// repeated member or on anything after the object.
Result<SessionResult> parse_session_text(std::string_view text);

}  // namespace orlix::auth
