/*
 * Answers cross-origin checks for one server with two hooks sharing one origin list. The
 * pre-routing hook ends OPTIONS requests there and lets other methods go on to the routes. The
 * post-routing hook adds the origin headers for listed origins.
 */
#include "tools/devservices/cors.hpp"

#include <algorithm>
#include <memory>

namespace orlix::devservices {
namespace {

// Exact, case-sensitive comparison; a request without an Origin header is not allowed.
bool allowed(const std::vector<std::string>& origins, const httplib::Request& request) {
    return request.has_header("Origin") && std::ranges::count(origins, request.get_header_value("Origin")) > 0;
}

void add_headers(const httplib::Request& request, httplib::Response& response) {
    // The caller's origin is echoed back, so Vary keeps a cache from reusing the answer for
    // another origin.
    response.set_header("Access-Control-Allow-Origin", request.get_header_value("Origin"));
    response.set_header("Vary", "Origin");
}

}  // namespace

void allow_cross_origin(httplib::Server& server, std::vector<std::string> allowed_origins) {
    // Both handlers outlive this call, so they share ownership of the const list.
    auto origins = std::make_shared<const std::vector<std::string>>(std::move(allowed_origins));
    server.set_pre_routing_handler([origins](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
        response.status = 204;
        // Allow-Origin itself is added after routing, as for every answer.
        if (!allowed(*origins, request)) return httplib::Server::HandlerResponse::Handled;
        response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
        response.set_header("Access-Control-Max-Age", "600");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_post_routing_handler([origins](const httplib::Request& request, httplib::Response& response) {
        if (allowed(*origins, request)) add_headers(request, response);
    });
}

}  // namespace orlix::devservices
