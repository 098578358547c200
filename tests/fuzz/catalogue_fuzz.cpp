// libFuzzer target: any bytes as the content store's catalogue. A catalogue
// that reads must write back to a text that reads the same (its checking
// members, revision and expiry included), and every walk through it must be a
// chain of distinct entries that starts where it was asked to and ends at the
// latest version or where no step continues; its revision and expiry are
// judged as a signed catalogue's are.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>

#include "base/json.hpp"
#include "commands/updater/content_trust.hpp"
#include "commands/updater/version_catalogue.hpp"
#include "fuzz_support.hpp"

using namespace orlix;
using orlix::fuzz::require;

namespace {

// UTC, to the second: the expiry as read loses its offset and fraction.
std::string rfc3339_text(std::chrono::sys_seconds at) {
    const auto day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

std::string catalogue_text(const updater::VersionHistory& history) {
    Json versions = Json::array();
    for (const auto& entry : history.versions) {
        Json item = {{"version", entry.version}, {"type", entry.type}};
        if (!entry.previous_version.empty()) item["previousVersion"] = entry.previous_version;
        if (entry.size) item["size"] = *entry.size;
        if (entry.sha256) item["sha256"] = *entry.sha256;
        if (entry.growth) item["growth"] = *entry.growth;
        versions.push_back(std::move(item));
    }
    Json document = {{"latestVersion", history.latest_version}, {"currentBase", history.current_base}, {"versions", versions}};
    if (history.revision != 0) document["revision"] = history.revision;
    if (history.expires) document["expires"] = rfc3339_text(*history.expires);
    return to_compact_json(document);
}

bool same_history(const updater::VersionHistory& a, const updater::VersionHistory& b) {
    if (a.latest_version != b.latest_version || a.current_base != b.current_base || a.versions.size() != b.versions.size() ||
        a.revision != b.revision || a.expires != b.expires) {
        return false;
    }
    for (std::size_t i = 0; i < a.versions.size(); ++i) {
        const auto& x = a.versions[i];
        const auto& y = b.versions[i];
        if (x.version != y.version || x.type != y.type || x.previous_version != y.previous_version || x.size != y.size ||
            x.sha256 != y.sha256 || x.growth != y.growth) {
            return false;
        }
    }
    return true;
}

void check_chain(std::string_view start, const updater::VersionHistory& history) {
    const auto chain = updater::find_update_chain(start, history);
    require(chain.size() <= history.versions.size(), "a chain is no longer than the catalogue");
    std::set<const updater::VersionEntry*> taken;
    std::string_view from = start;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const auto* entry = chain[i];
        require(entry >= history.versions.data() && entry < history.versions.data() + history.versions.size(),
                "a step points into the catalogue");
        require(taken.insert(entry).second, "no entry is taken twice");
        require(entry->previous_version == from, "each step starts where the last one ended");
        // The first entry of the catalogue that starts there is the one taken.
        for (const auto& earlier : history.versions) {
            if (&earlier == entry) break;
            require(earlier.previous_version != from, "the first matching entry wins");
        }
        if (i + 1 < chain.size()) require(entry->version != history.latest_version, "the walk stops at the latest version");
        from = entry->version;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = updater::parse_version_history(fuzz::as_text(data, size));
    if (!parsed) {
        require(parsed.error() == "error decoding response body", "a refused catalogue says so in one text");
        return 0;
    }
    const auto again = updater::parse_version_history(catalogue_text(*parsed));
    require(again.ok() && same_history(*parsed, *again), "a catalogue written back reads the same");

    const updater::SeenCatalogue offered{parsed->revision, std::string(64, 'a')};
    require(!updater::older_than_seen(offered, offered), "a catalogue is not older than itself");
    if (parsed->expires) {
        // The launcher's own call, with now; the expiry may lie in any year the format allows.
        const auto now = std::chrono::system_clock::now();
        const bool later = *parsed->expires >= std::chrono::ceil<std::chrono::seconds>(now);
        require(updater::expired_at(parsed->expires, now).has_value() != later, "expired exactly when its moment has passed");
    }

    check_chain(parsed->current_base, *parsed);
    check_chain("", *parsed);
    for (std::size_t i = 0; i < parsed->versions.size() && i < 16; ++i) check_chain(parsed->versions[i].version, *parsed);
    return 0;
}
