#pragma once
// How a Windows player's Internet Settings choose a request's proxy: the
// proxy server list, in either of its forms ("host:port" for every scheme,
// or "http=host:port;https=host:port" by scheme), and the bypass list
// ("<local>" for names without a dot, names and addresses with "*" as a
// wildcard, optionally with a scheme or a port). The machine itself
// (localhost, 127.0.0.0/8, ::1) always goes direct, as the web view's
// requests do, unless the bypass list says "<-loopback>". The proxy
// environment variables libcurl reads come first. Pure: no system call, no
// network.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlix::platform {

struct InternetProxySettings {
    std::string proxy_server;  // empty: no static proxy
    std::string bypass;        // entries parted by ';' or white space
};

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, an IPv6 address without its brackets
    int port = 0;        // the scheme's default when the URL names none
};

// Nothing for a URL without "scheme://host".
std::optional<UrlParts> split_url(std::string_view url);

// The proxy's URL ("http://host:port", port 80 when the entry names none)
// for requests of `scheme`; empty when the list gives that scheme none.
std::string proxy_for_scheme(std::string_view proxy_server, std::string_view scheme);

// Whether the bypass list sends `url` direct: one of its entries matches, or
// `url` is on this machine and the list has no "<-loopback>".
bool bypasses_proxy(std::string_view bypass, const UrlParts& url);

// What a request to `url` uses under `settings`: "" for direct, else the
// proxy's URL. Direct for a URL that cannot be split.
std::string proxy_for_url(const InternetProxySettings& settings, std::string_view url);

using VariableLookup = std::function<std::optional<std::string>(const char* name)>;

// Whether libcurl would take a proxy for `scheme` from the environment
// (https_proxy, HTTPS_PROXY, http_proxy, all_proxy, ALL_PROXY, non-empty):
// the player's explicit choice, which comes before the Internet Settings.
bool environment_names_proxy(std::string_view scheme, const VariableLookup& lookup);

}  // namespace orlix::platform
