#pragma once
// Building the launcher's settings from the compiled-in defaults, overridden by
// environment variables of the same names.

#include <functional>
#include <optional>
#include <string>

#include "base/settings.hpp"

namespace orlix {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Compiled-in defaults overridden by ORLIX_ACCOUNT_URL, ORLIX_CONTENT_URL,
// ORLIX_UPDATE_URL, ORLIX_CA_FILE, ORLIX_CONNECT_TIMEOUT and ORLIX_STALL_TIMEOUT
// (seconds). The update public key is never read from the environment; the
// content key is, by a build that compiles none in (ORLIX_CONTENT_PUBKEY).
Settings load_settings(const EnvironmentLookup& lookup);
Settings load_settings_from_process_environment();

}  // namespace orlix
