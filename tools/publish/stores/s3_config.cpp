#include "tools/publish/stores/s3_config.hpp"

#include <algorithm>
#include <map>

#include "base/utf8_path.hpp"
#include "net/url_parts.hpp"
#include "platform/files.hpp"
#include "tools/publish/rules/store_names.hpp"

namespace orlix::publish {
namespace {

// Also drops the "\r" that Windows line ends leave before each "\n"; text of nothing but blanks
// gives "".
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Bucket names as S3 allows them: 3 to 63 of a-z, 0-9, "." and "-".
bool valid_bucket(std::string_view bucket) {
    if (bucket.size() < 3 || bucket.size() > 63) return false;
    return std::all_of(bucket.begin(), bucket.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

// Plain HTTP would carry the archives and the signed requests in the clear:
// only to this machine (a test server, a local gateway), by the host itself.
bool loopback_host(std::string host) {
    // Host names ignore case, so "LocalHost" passes too. The whole text must match: "mylocalhost"
    // is another machine.
    for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// One value under its two names. profile_name is also the key in parse_s3_config's map, where a
// profile line and its variable meet.
struct Setting {
    const char* variable;
    const char* profile_name;
};
constexpr Setting settings[] = {{"ORLIX_S3_ENDPOINT", "endpoint"},
                                {"ORLIX_S3_REGION", "region"},
                                {"ORLIX_S3_ACCESS_KEY_ID", "access_key_id"},
                                {"ORLIX_S3_SECRET_ACCESS_KEY", "secret_access_key"},
                                {"ORLIX_S3_PART_SIZE", "part_size"}};

}  // namespace

bool is_s3_location(std::string_view location) { return location.substr(0, 5) == "s3://"; }

std::string s3_address(const S3Config& config) {
    return "s3://" + config.bucket + (config.prefix.empty() ? "" : "/" + config.prefix);
}

Result<S3Config> parse_s3_config(std::string_view location, const EnvironmentLookup& environment,
                                 const std::optional<std::string>& profile_text) {
    S3Config config;
    if (!is_s3_location(location)) return fail("\"" + std::string(location) + "\" is not an s3://bucket/prefix address.");
    std::string_view rest = location.substr(5);
    const auto slash = rest.find('/');
    config.bucket = std::string(rest.substr(0, slash));
    if (!valid_bucket(config.bucket)) {
        return fail("\"" + std::string(location) + "\" names no bucket S3 allows (3 to 63 of a-z, 0-9, \".\" and \"-\").");
    }
    if (slash != std::string_view::npos) {
        std::string_view prefix = rest.substr(slash + 1);
        while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
        if (prefix.find("//") != std::string_view::npos) return fail("\"" + std::string(location) + "\" holds an empty path component.");
        if (!prefix.empty() && !is_store_name(prefix)) {
            return fail("\"" + std::string(location) + "\" holds a \".\" or \"..\" path component or a backslash.");
        }
        config.prefix = std::string(prefix);
    }

    std::map<std::string, std::string> values;  // profile name -> value
    if (profile_text) {
        std::size_t number = 0;
        std::size_t start = 0;
        // A last line without "\n" ends at the text's size; start then lies one past it, which
        // ends the loop. Blank and comment lines are counted too, so the number in the failure
        // text is the one an editor shows.
        while (start < profile_text->size()) {
            auto end = profile_text->find('\n', start);
            if (end == std::string::npos) end = profile_text->size();
            const std::string line = trimmed(std::string_view(*profile_text).substr(start, end - start));
            start = end + 1;
            ++number;
            if (line.empty() || line[0] == '#') continue;
            const auto equals = line.find('=');
            const std::string name = equals == std::string::npos ? line : trimmed(line.substr(0, equals));
            const bool known = std::any_of(std::begin(settings), std::end(settings),
                                           [&](const Setting& s) { return name == s.profile_name; });
            // The text gives the line's number but not its content, which may be a secret key.
            if (equals == std::string::npos || !known) {
                return fail("The S3 profile (ORLIX_S3_PROFILE) is not understood at line " + std::to_string(number) +
                            ": expected endpoint, region, access_key_id, secret_access_key or part_size = value.");
            }
            // The split is at the first "=", so a value may hold more of them. A name given twice
            // keeps its later value.
            values[name] = trimmed(line.substr(equals + 1));
        }
    }
    for (const Setting& setting : settings) {
        // A variable that is set but empty does not hide the profile's value.
        if (auto value = environment(setting.variable); value && !value->empty()) values[setting.profile_name] = *value;
    }
    const auto missing = [](const char* variable, const char* name) {
        return fail(std::string("An S3 store needs ") + variable + " (or " + name + " in the ORLIX_S3_PROFILE file).");
    };
    // operator[] adds an empty entry for a name not in the map, so a setting left out and one left
    // blank ("endpoint =") get the same text.
    if (values["endpoint"].empty()) return missing("ORLIX_S3_ENDPOINT", "endpoint");
    if (values["access_key_id"].empty()) return missing("ORLIX_S3_ACCESS_KEY_ID", "access_key_id");
    if (values["secret_access_key"].empty()) return missing("ORLIX_S3_SECRET_ACCESS_KEY", "secret_access_key");
    // Read as libcurl will read it when it sends the requests, and rebuilt
    // from its parts: what is checked is where the requests go.
    std::string endpoint = values["endpoint"];
    const auto not_https = [&] {
        return fail("The S3 endpoint \"" + endpoint + "\" is not an https:// address (plain http:// is taken for "
                    "this machine only).");
    };
    auto parts = net::parse_url(endpoint);
    if (!parts) return not_https();
    if (parts->user_info) {
        // Not echoed: what stands before "@" may be a password.
        return fail("The S3 endpoint holds a user name or password before its host; give the keys in "
                    "ORLIX_S3_ACCESS_KEY_ID and ORLIX_S3_SECRET_ACCESS_KEY instead.");
    }
    if (parts->query || parts->fragment) {
        return fail("The S3 endpoint \"" + endpoint + "\" holds a query or a fragment (\"?\" or \"#\").");
    }
    if (parts->scheme != "https" && !loopback_host(parts->host)) return not_https();
    std::string path = parts->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    // A path of "/s3/" has become "/s3" and a path of "/" nothing, which keeps the endpoint free
    // of a trailing "/".
    config.endpoint = parts->scheme + "://" + parts->host + (parts->port.empty() ? "" : ":" + parts->port) + path;
    if (!values["region"].empty()) config.region = values["region"];
    // libcurl takes the region inside a colon-separated signing string, where a ":" of its own
    // would shift the fields after it.
    if (config.region.find(':') != std::string::npos) return fail("The S3 region \"" + config.region + "\" holds a \":\".");
    config.access_key = values["access_key_id"];
    config.secret_key = values["secret_access_key"];
    if (const std::string& size = values["part_size"]; !size.empty()) {
        const bool digits = size.size() <= 12 && std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Twelve digits always fit in 64 bits, so stoull cannot throw here. Everything else
        // becomes 0 and falls below the limit: "64k" and "65535" fail, "65536" passes.
        const std::uint64_t bytes = digits ? std::stoull(size) : 0;
        if (bytes < (64u << 10)) return fail("ORLIX_S3_PART_SIZE must be a number of bytes, 65536 or more, not \"" + size + "\".");
        config.part_size = bytes;
    }
    return config;
}

Result<S3Config> load_s3_config(std::string_view location, const EnvironmentLookup& environment) {
    std::optional<std::string> profile;
    if (auto path = environment("ORLIX_S3_PROFILE"); path && !path->empty()) {
        // At most 1 MiB is asked for. A profile that is named but unreadable is a failure even if
        // the variables alone would do.
        auto text = platform::read_file_up_to(path_from_utf8(*path), 1u << 20);
        if (!text) return fail("The S3 profile " + *path + " cannot be read: " + text.error());
        profile = std::move(*text);
    }
    return parse_s3_config(location, environment, profile);
}

}  // namespace orlix::publish
