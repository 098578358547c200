/*
 * Merges compiled-in defaults with environment values into one Settings. load_settings takes its
 * environment values through the lookup it is given, so it can run without the real environment.
 * The process variant calls it first and then adds what the system supplies, and that order
 * matters because the certificate step reads ca_file.
 */
#include "app/load_settings.hpp"

#include <cstdlib>
#include <string_view>

#include "commands/updater/content_trust.hpp"
#include "orlix_build_config.hpp"
#include "platform/locations.hpp"
#include "platform/own_process.hpp"
#include "platform/root_certificates.hpp"
#include "platform/system_proxy.hpp"

namespace orlix {
namespace {

// Removes every trailing slash, so "host/a//" becomes "host/a" and a text of slashes alone becomes
// empty.
std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::optional<std::chrono::seconds> parse_seconds(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    // The whole text must be a positive decimal number: "15" gives 15 seconds, while "15s", "0"
    // and "-3" give nullopt and the caller keeps the default.
    if (*end != '\0' || value <= 0) return std::nullopt;
    return std::chrono::seconds(value);
}

// Beside the default installation directory ("client"), never inside it.
constexpr const char* content_record_folder = "content stores";

}  // namespace

Settings load_settings(const EnvironmentLookup& lookup) {
    auto pick = [&](const char* name, const char* fallback) {
        // A variable set to an empty text counts as unset and yields the fallback.
        auto value = lookup(name);
        return (value && !value->empty()) ? *value : std::string(fallback);
    };
    Settings settings;
    settings.account_url = without_trailing_slash(pick("ORLIX_ACCOUNT_URL", build_config::account_url));
    settings.content_url = without_trailing_slash(pick("ORLIX_CONTENT_URL", build_config::content_url));
    settings.update_url = pick("ORLIX_UPDATE_URL", build_config::update_url);
    settings.ca_file = pick("ORLIX_CA_FILE", "");
    settings.update_public_key = build_config::update_public_key;
    settings.content_public_key = updater::choose_content_key(build_config::content_public_key, lookup("ORLIX_CONTENT_PUBKEY"));
    if (auto s = parse_seconds(lookup("ORLIX_CONNECT_TIMEOUT"))) settings.connect_timeout = *s;
    if (auto s = parse_seconds(lookup("ORLIX_STALL_TIMEOUT"))) settings.stall_timeout = *s;
    return settings;
}

Settings load_settings_from_process_environment() {
    // As UTF-8 on every system (Windows would otherwise give its code page).
    Settings settings = load_settings([](const char* name) { return platform::environment_variable(name); });
    // The system's roots are loaded only when a CA file is configured; otherwise the field keeps
    // its default.
    if (!settings.ca_file.empty()) settings.system_roots_pem = platform::system_root_certificates_pem();
    settings.proxy_for_url = platform::system_proxy_lookup();
    // Without a player data directory, content_record_dir keeps its default.
    if (auto data = platform::make_system_locations()->player_data_dir()) settings.content_record_dir = *data / content_record_folder;
    return settings;
}

}  // namespace orlix
