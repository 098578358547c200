#pragma once
// The launcher's settings: one immutable value built at start-up (see
// app/load_settings.hpp) and handed to every command.

#include <chrono>
#include <string>

#include "base/proxy_lookup.hpp"

namespace orlix {

struct Settings {
    std::string account_url;  // account service base URL, no trailing '/'
    std::string content_url;  // content store base URL, no trailing '/'
    std::string update_url;   // self-update endpoint (the manifest's URL)
    std::string ca_file;      // PEM certificate trusted besides the system store; empty: none
    std::string system_roots_pem;  // the system store as PEM, where ca_file would replace it (Windows)
    std::string update_public_key;  // base64 minisign public key; a build setting only
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_timeout{30};  // no body byte for this long fails the exchange
    ProxyLookup proxy_for_url;  // the player's system proxy (Windows); empty: libcurl's environment variables
};

}  // namespace orlix
