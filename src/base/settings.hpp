#pragma once
// The launcher's settings: one immutable value built at start-up (see
// app/load_settings.hpp) and handed to every command.

#include <chrono>
#include <filesystem>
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
    // Base64 minisign public key the content store's catalogues must be signed
    // with: compiled in, else ORLIX_CONTENT_PUBKEY; empty: none (then only a
    // content store on this machine is reached).
    std::string content_public_key;
    // Where the newest catalogue accepted from each content store is kept (a
    // folder of its own in the launcher's data folder); empty: nowhere.
    std::filesystem::path content_record_dir;
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_timeout{30};  // no body byte for this long fails the exchange
    ProxyLookup proxy_for_url;  // the player's system proxy (Windows); empty: libcurl's environment variables
};

}  // namespace orlix
