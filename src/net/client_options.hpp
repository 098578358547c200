#pragma once
// The HTTP client's options as the launcher's settings give them.

#include "base/settings.hpp"
#include "net/http_client.hpp"

namespace orlix::net {

inline ClientOptions client_options(const Settings& settings) {
    ClientOptions options;
    options.ca_file = settings.ca_file;
    options.system_roots_pem = settings.system_roots_pem;
    options.connect_timeout = settings.connect_timeout;
    options.stall_timeout = settings.stall_timeout;
    options.proxy_for_url = settings.proxy_for_url;
    return options;
}

}  // namespace orlix::net
