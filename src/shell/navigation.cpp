/*
 * Compares origins and cuts hosts out of URLs by plain text search, without decoding or
 * normalising, so letter case counts.
 */
#include "shell/navigation.hpp"

#include <algorithm>

namespace orlix::shell {

bool is_app_uri(std::string_view uri) { return is_within_origin(app_origin, uri); }

bool is_within_origin(std::string_view origin, std::string_view uri) {
    if (uri == origin) return true;
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

std::string host_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return {};
        // "[::1]:8443" gives "::1"; cutting at the first colon would leave "[".
        return std::string(rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

std::vector<std::string> distinct_hosts(const std::vector<std::string>& urls) {
    std::vector<std::string> hosts;
    for (const auto& url : urls) {
        std::string host = host_of(url);
        if (host.empty() || std::find(hosts.begin(), hosts.end(), host) != hosts.end()) continue;
        hosts.push_back(std::move(host));
    }
    return hosts;
}

}  // namespace orlix::shell
