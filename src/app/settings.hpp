#pragma once
// The launcher's settings: one immutable value built at start-up from the
// compiled-in defaults, overridden by environment variables of the same names.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace orlix {

struct Settings {
    std::string account_url;  // account service base URL, no trailing '/'
    std::string content_url;  // content store base URL, no trailing '/'
    std::string update_url;   // self-update endpoint (the manifest's URL)
    std::string ca_file;      // PEM certificate trusted besides the system store; empty: none
    std::string update_public_key;  // base64 minisign public key; a build setting only
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_timeout{30};  // no body byte for this long fails the exchange
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Compiled-in defaults overridden by ORLIX_ACCOUNT_URL, ORLIX_CONTENT_URL,
// ORLIX_UPDATE_URL, ORLIX_CA_FILE, ORLIX_CONNECT_TIMEOUT and ORLIX_STALL_TIMEOUT
// (seconds). The update public key is never read from the environment.
Settings load_settings(const EnvironmentLookup& lookup);
Settings load_settings_from_process_environment();

}  // namespace orlix
