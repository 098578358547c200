#pragma once
// The conversation with the account service: one POST per call, a fresh HTTP
// client each time, replies judged by their JSON body alone (never the status).
// Safe to call from any thread.

#include <string>

#include "base/result.hpp"
#include "base/settings.hpp"
#include "commands/auth/session.hpp"

namespace orlix::auth {

// POST /auth/sign-in. Fails with "Email and password are required." (nothing
// sent), "Network error: <description>" when the request fails, the description
// alone for an unusable body, the reply's `error`, or "Sign in failed.".
Result<SessionResult> sign_in(const Settings& settings, const std::string& email, const std::string& password);

// POST /auth/validate-session. Fails with "No session." for an empty token
// (nothing sent) and "Session invalid or expired." unless the reply's `valid`
// is true; an unreachable service or an unusable body counts as valid.
Status validate_session(const Settings& settings, const std::string& token);

// POST /auth/sign-out; waits for the exchange to end and ignores its outcome.
void sign_out(const Settings& settings, const std::string& token);

// POST /auth/launcher-token. Fails like sign_in, ending with
// "Failed to get launcher token.".
Result<std::string> fetch_launcher_token(const Settings& settings, const std::string& session_token);

}  // namespace orlix::auth
