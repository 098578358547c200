#pragma once
// The three members of an account service reply the launcher ever reads.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace orlix::auth {

struct AccountReply {
    std::optional<std::string> token;  // a JSON string, else absent
    std::optional<std::string> error;  // a JSON string, else absent
    bool valid = false;                // the JSON value true
};

// A member of another JSON type counts as absent; a reply that is not an
// object has no members.
AccountReply read_account_reply(const Json& reply);

}  // namespace orlix::auth
