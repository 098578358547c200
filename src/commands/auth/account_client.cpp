#include "commands/auth/account_client.hpp"

#include "base/json_text_check.hpp"
#include "commands/auth/account_reply.hpp"
#include "net/client_options.hpp"
#include "net/http_client.hpp"

namespace orlix::auth {
namespace {

using net::HttpError;
using net::HttpResult;

// Account replies are a few hundred bytes; a larger one is not read on.
constexpr std::size_t max_reply_bytes = 1u << 20;

net::Request post(const Settings& settings, std::string_view path) {
    net::Request request;
    request.method = net::Method::Post;
    request.url = settings.account_url + std::string(path);
    return request;
}

net::Request authorized_post(const Settings& settings, std::string_view path, const std::string& token) {
    net::Request request = post(settings, path);
    request.headers.emplace_back("Authorization", "Bearer " + token);
    return request;
}

// Sends the request and reads the whole body as JSON.
HttpResult<Json> exchange(const Settings& settings, const net::Request& request) {
    auto response = net::fetch(request, net::client_options(settings), max_reply_bytes);
    if (!response.ok()) return response.error();
    const std::string& body = response.value().body;
    if (find_non_json_byte(body)) return net::decode_error();
    // Only the members read_account_reply reads are kept; a repeated one keeps
    // its last value.
    auto reply = parse_json(body, {"token", "error", "valid"}, RepeatedMember::KeepLast);
    if (!reply) return net::decode_error();
    return std::move(*reply);
}

// "Network error: " marks a request that never got a reply; a broken or
// undecodable body is reported by its description alone.
Failure exchange_failure(const HttpError& error) {
    if (error.is_request_failure()) return fail("Network error: " + error.text);
    return fail(error.text);
}

}  // namespace

Result<SessionResult> sign_in(const Settings& settings, const std::string& email, const std::string& password) {
    if (email.empty() || password.empty()) return fail("Email and password are required.");
    Json credentials = Json::object();
    credentials["email"] = email;
    credentials["password"] = password;
    net::Request request = post(settings, "/auth/sign-in");
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = to_compact_json(credentials);

    auto reply = exchange(settings, request);
    wipe(*request.body);
    if (!reply.ok()) return exchange_failure(reply.error());
    const AccountReply fields = read_account_reply(reply.value());
    if (fields.token) return SessionResult{*fields.token, email};
    if (fields.error) return fail(*fields.error);
    return fail("Sign in failed.");
}

Status validate_session(const Settings& settings, const std::string& token) {
    if (token.empty()) return fail("No session.");
    auto reply = exchange(settings, authorized_post(settings, "/auth/validate-session", token));
    // A session is not given up because the service cannot be reached or answers garbage.
    if (!reply.ok()) return Ok{};
    if (read_account_reply(reply.value()).valid) return Ok{};
    return fail("Session invalid or expired.");
}

void sign_out(const Settings& settings, const std::string& token) {
    // The reply's head ends the exchange; its body is never read.
    net::StreamHandlers handlers;
    handlers.on_head = [](const net::ResponseHead&) { return net::Flow::Stop; };
    (void)net::stream(authorized_post(settings, "/auth/sign-out", token), net::client_options(settings), handlers);
}

Result<std::string> fetch_launcher_token(const Settings& settings, const std::string& session_token) {
    auto reply = exchange(settings, authorized_post(settings, "/auth/launcher-token", session_token));
    if (!reply.ok()) return exchange_failure(reply.error());
    AccountReply fields = read_account_reply(reply.value());
    if (fields.token) return std::move(*fields.token);
    if (fields.error) return fail(*fields.error);
    return fail("Failed to get launcher token.");
}

}  // namespace orlix::auth
