/*
 * Turns account requests over HTTP into calls on a shared SessionRegistry, and the outcome of each
 * call into a JSON reply. Signing in checks the credentials in the body against one account and
 * opens a session; the token it returns is what the later requests present as bearer token to be
 * validated, closed or exchanged for a launcher token. Redeeming reads that launcher token from
 * the body instead. The handlers keep no state between requests: what they remember lives in the
 * registry.
 */
#include "tools/devservices/account_service.hpp"

#include <algorithm>
#include <cctype>

#include "tools/devservices/http_replies.hpp"

namespace orlix::devservices {
namespace {

const char* const kBadCredentials = "Invalid email or password.";
const char* const kMissingFields = "Email and password are required.";
const char* const kBadSession = "Session invalid or expired.";
const char* const kBadLauncherToken = "Launcher token invalid, used or expired.";

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be. Texts of different length never match.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A string member of a JSON object body, or nothing.
std::optional<std::string> string_member(const std::string& body, const char* name) {
    auto parsed = parse_json(body);
    // Text that does not parse, a body such as [1], a missing member and a member such as 5 all
    // end as nothing, so callers have a single case to handle.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto found = parsed->find(name);
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

void sign_in(const httplib::Request& request, httplib::Response& response, SessionRegistry& sessions,
             const DemoAccount& account) {
    const auto email = string_member(request.body, "email");
    const auto password = string_member(request.body, "password");
    // An empty string counts as missing and gets 400, which keeps 401 for credentials that were
    // given but do not match.
    if (!email || !password || email->empty() || password->empty()) {
        reply_json(response, 400, {{"error", kMissingFields}});
        return;
    }
    if (!credentials_match(account, *email, *password)) {
        reply_json(response, 401, {{"error", kBadCredentials}});
        return;
    }
    reply_json(response, 200, {{"token", sessions.open_session(*email)}, {"username", *email}});
}

void validate_session(const httplib::Request& request, httplib::Response& response, SessionRegistry& sessions) {
    const auto token = bearer_token(request);
    // Without a bearer token the registry is not asked, and the client gets the same 401 as for a
    // token without a session.
    const auto user = token ? sessions.session_user(*token) : std::nullopt;
    if (!user) {
        reply_json(response, 401, {{"valid", false}});
        return;
    }
    reply_json(response, 200, {{"valid", true}, {"username", *user}});
}

void sign_out(const httplib::Request& request, httplib::Response& response, SessionRegistry& sessions) {
    // The reply is the same with or without a token, so a client may repeat a sign-out.
    if (const auto token = bearer_token(request)) sessions.close_session(*token);
    reply_json(response, 200, {{"signed_out", true}});
}

void launcher_token(const httplib::Request& request, httplib::Response& response, SessionRegistry& sessions) {
    const auto token = bearer_token(request);
    const auto issued = token ? sessions.issue_launcher_token(*token) : std::nullopt;
    if (!issued) {
        reply_json(response, 401, {{"error", kBadSession}});
        return;
    }
    reply_json(response, 200, {{"token", *issued}});
}

void redeem_launcher_token(const httplib::Request& request, httplib::Response& response, SessionRegistry& sessions) {
    const auto token = string_member(request.body, "token");
    const auto user = token ? sessions.redeem_launcher_token(*token) : std::nullopt;
    if (!user) {
        reply_json(response, 401, {{"valid", false}, {"error", kBadLauncherToken}});
        return;
    }
    reply_json(response, 200, {{"valid", true}, {"username", *user}});
}

}  // namespace

DemoAccount demo_account() { return {"demo@orlix.dev", "orlix-demo"}; }

bool credentials_match(const DemoAccount& account, const std::string& email, const std::string& password) {
    return equal_ignoring_ascii_case(account.email, email) && account.password == password;
}

void add_account_routes(httplib::Server& server, SessionRegistry& sessions, const DemoAccount& account) {
    using Reader = httplib::ContentReader;
    // The account is copied into the handler, so the caller's may go away; the registry is
    // captured by reference and must outlive the server's handlers.
    server.Post("/auth/sign-in", [&sessions, account](const httplib::Request& request, httplib::Response& response) {
        sign_in(request, response, sessions, account);
    });
    // The bearer endpoints read no body; taking the content reader (and never
    // calling it) also accepts a POST that carries no Content-Length at all.
    server.Post("/auth/validate-session",
                [&sessions](const httplib::Request& request, httplib::Response& response, const Reader&) {
                    validate_session(request, response, sessions);
                });
    server.Post("/auth/sign-out",
                [&sessions](const httplib::Request& request, httplib::Response& response, const Reader&) {
                    sign_out(request, response, sessions);
                });
    server.Post("/auth/launcher-token",
                [&sessions](const httplib::Request& request, httplib::Response& response, const Reader&) {
                    launcher_token(request, response, sessions);
                });
    // No content reader here, nor for sign-in: httplib fills request.body only for handlers that
    // do not take one.
    server.Post("/auth/redeem-launcher-token",
                [&sessions](const httplib::Request& request, httplib::Response& response) {
                    redeem_launcher_token(request, response, sessions);
                });
}

}  // namespace orlix::devservices
