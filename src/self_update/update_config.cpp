#include "self_update/update_config.hpp"

#include <array>

#include "base/identity.hpp"
#include "net/client_options.hpp"

namespace orlix::self_update {

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != scheme[i]) return false;
    }
    return true;
}

std::string user_agent() { return "orlix-self-update/" + std::string(identity::version); }

std::span<const std::string_view> platform_keys() {
#ifdef _WIN32
    static constexpr std::array<std::string_view, 2> keys{"windows-x86_64-nsis", "windows-x86_64"};
#else
    // The Linux launcher's package is its own executable. A Windows installer
    // could never be installed here, so a manifest with only Windows packages
    // has no package for this platform and shows no banner.
    static constexpr std::array<std::string_view, 1> keys{"linux-x86_64"};
#endif
    return keys;
}

UpdateConfig update_config(const Settings& settings) {
    UpdateConfig config;
    config.endpoints = {settings.update_url};
    config.public_key = settings.update_public_key;
    config.running_version = std::string(identity::version);
    const auto keys = platform_keys();
    config.platform_keys.assign(keys.begin(), keys.end());
    config.client = net::client_options(settings);
    config.client.schemes = net::Schemes::HttpsOnly;
    return config;
}

}  // namespace orlix::self_update
