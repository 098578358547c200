#pragma once
// An address taken apart by libcurl's own URL parser, so that what a check
// looks at is what a request would reach.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix::net {

struct UrlParts {
    std::string scheme;  // lower case, "http" or "https"
    std::string host;    // as libcurl gives it: an IPv6 address in brackets
    std::string port;    // "" when the address states none
    std::string path;    // "/" at least
    bool user_info = false;  // a user name or password before the host
    bool query = false;
    bool fragment = false;
};

// Fails with libcurl's text for an address it cannot read, and for any
// scheme but http and https.
Result<UrlParts> parse_url(std::string_view text);

}  // namespace orlix::net
