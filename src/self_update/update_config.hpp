#pragma once
// The self-update configuration of this build: endpoints, the public key, the
// platform keys it looks for and the User-Agent it sends.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.hpp"
#include "net/http_client.hpp"

namespace orlix::self_update {

struct UpdateConfig {
    std::vector<std::string> endpoints;  // manifest URLs, tried in order
    std::string public_key;              // base64 of the minisign public-key file
    std::string running_version;         // the running launcher's version
    std::vector<std::string_view> platform_keys;
    net::ClientOptions client;
};

// Names the self-update component and the launcher's version.
std::string user_agent();

// windows-x86_64-nsis then windows-x86_64 on Windows. On Linux, whose packages
// are the launcher's executable itself, linux-x86_64 alone.
std::span<const std::string_view> platform_keys();

// True when the URL's scheme is https (in any letter case).
bool is_https_url(std::string_view url);

// The configuration from the launcher's settings; requests use HTTPS only,
// redirects included.
UpdateConfig update_config(const Settings& settings);

}  // namespace orlix::self_update
