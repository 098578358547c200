// libFuzzer target: any bytes as the content store's catalogue. A catalogue
// that reads must write back to a text that reads the same, and every walk
// through it must be a chain of distinct entries that starts where it was
// asked to and ends at the latest version or where no step continues.
#include <cstddef>
#include <cstdint>
#include <set>

#include "base/json.hpp"
#include "commands/updater/version_catalogue.hpp"
#include "fuzz_support.hpp"

using namespace orlix;
using orlix::fuzz::require;

namespace {

std::string catalogue_text(const updater::VersionHistory& history) {
    Json versions = Json::array();
    for (const auto& entry : history.versions) {
        Json item = {{"version", entry.version}, {"type", entry.type}};
        if (!entry.previous_version.empty()) item["previousVersion"] = entry.previous_version;
        versions.push_back(std::move(item));
    }
    return to_compact_json(
        {{"latestVersion", history.latest_version}, {"currentBase", history.current_base}, {"versions", versions}});
}

bool same_history(const updater::VersionHistory& a, const updater::VersionHistory& b) {
    if (a.latest_version != b.latest_version || a.current_base != b.current_base || a.versions.size() != b.versions.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.versions.size(); ++i) {
        const auto& x = a.versions[i];
        const auto& y = b.versions[i];
        if (x.version != y.version || x.type != y.type || x.previous_version != y.previous_version) return false;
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

    check_chain(parsed->current_base, *parsed);
    check_chain("", *parsed);
    for (std::size_t i = 0; i < parsed->versions.size() && i < 16; ++i) check_chain(parsed->versions[i].version, *parsed);
    return 0;
}
