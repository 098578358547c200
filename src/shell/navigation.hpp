#pragma once
// Where the window may go and whom it trusts. Pure logic.

#include <string>
#include <string_view>
#include <vector>

namespace orlix::shell {

inline constexpr std::string_view app_scheme = "orlix";
inline constexpr std::string_view app_origin = "orlix://localhost";
inline constexpr std::string_view start_page = "orlix://localhost/index.html";

// WebView2 serves custom schemes only as navigations of their own, so there
// the page lives at the plain-HTTP form of the local origin, answered by the
// host and never by the network.
inline constexpr std::string_view http_app_origin = "http://orlix.localhost";
inline constexpr std::string_view http_start_page = "http://orlix.localhost/";

// True for the application's own origin, the only place the window may show.
bool is_app_uri(std::string_view uri);

// True when `uri` is `origin` itself or a path below it ("<origin>/...").
bool is_within_origin(std::string_view origin, std::string_view uri);

// The host of an http(s) URL ("127.0.0.1" from "https://127.0.0.1:8443/x"),
// without brackets for IPv6; empty when there is none.
std::string host_of(std::string_view url);

// The distinct hosts of the given URLs, in first-seen order, empties left out.
std::vector<std::string> distinct_hosts(const std::vector<std::string>& urls);

}  // namespace orlix::shell
