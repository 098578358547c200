#pragma once
// The account service: sign-in against the one demo account, session checks,
// sign-out and launcher tokens. Replies are JSON; failures carry an `error`.
//   POST /auth/sign-in               {"email","password"} -> {"token","username"} | 401 {"error"}
//   POST /auth/validate-session      Bearer session      -> {"valid":true}  | 401 {"valid":false}
//   POST /auth/sign-out              Bearer session      -> {"signed_out":true}
//   POST /auth/launcher-token        Bearer session      -> {"token"}       | 401 {"error"}
//   POST /auth/redeem-launcher-token {"token"}           -> {"valid":true,"username"} | 401 {"valid":false,"error"}
// The last one is what a game server would call; tests use it to check the
// token that reached the game. Passwords are never logged or kept.

#include <httplib.h>

#include <string>

#include "tools/devservices/session_registry.hpp"

namespace orlix::devservices {

struct DemoAccount {
    std::string email;
    std::string password;
};

DemoAccount demo_account();

// E-mail addresses compare without regard to ASCII letter case.
bool credentials_match(const DemoAccount& account, const std::string& email, const std::string& password);

void add_account_routes(httplib::Server& server, SessionRegistry& sessions, const DemoAccount& account);

}  // namespace orlix::devservices
