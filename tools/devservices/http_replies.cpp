/*
 * Turns a Json value into a compact JSON response and pulls the token out of a request's
 * Authorization header.
 */
#include "tools/devservices/http_replies.hpp"

namespace orlix::devservices {

void reply_json(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(to_compact_json(body), "application/json");
}

std::optional<std::string> bearer_token(const httplib::Request& request) {
    static constexpr std::string_view kPrefix = "Bearer ";
    if (!request.has_header("Authorization")) return std::nullopt;
    const std::string value = request.get_header_value("Authorization");
    // The match is case-sensitive, so "Bearer abc" yields "abc" while "bearer abc" yields nothing.
    if (!value.starts_with(kPrefix)) return std::nullopt;
    return value.substr(kPrefix.size());
}

}  // namespace orlix::devservices
