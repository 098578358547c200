#include "commands/updater/version_catalogue.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/json.hpp"
#include "base/json_text_check.hpp"
#include "base/rfc3339.hpp"
#include "commands/updater/catalogue_members.hpp"
#include "net/http_client.hpp"

namespace orlix::updater {
namespace {

// `required` matters only for an absent key: an optional one then leaves `out` untouched. A key
// that is present must hold a string, so a null previousVersion fails as well.
bool read_string(const Json& object, const char* key, std::string& out, bool required) {
    const auto it = object.find(key);
    if (it == object.end()) return !required;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// An optional unsigned integer of at least `minimum`; a number with a
// fraction or an exponent is no integer.
bool read_count(const Json& object, const char* key, std::optional<std::uint64_t>& out, std::uint64_t minimum) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_number_unsigned()) return false;
    const auto value = it->get<std::uint64_t>();
    if (value < minimum) return false;
    out = value;
    return true;
}

bool is_lower_hex_digest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool read_digest(const Json& object, const char* key, std::optional<std::string>& out) {
    std::string text;
    if (object.find(key) == object.end()) return true;
    if (!read_string(object, key, text, true) || !is_lower_hex_digest(text)) return false;
    out = std::move(text);
    return true;
}

bool read_moment(const Json& object, const char* key, std::optional<std::chrono::sys_seconds>& out) {
    std::string text;
    if (object.find(key) == object.end()) return true;
    if (!read_string(object, key, text, true)) return false;
    out = parse_rfc3339_date_time(text);
    return out.has_value();
}

bool read_entry(const Json& value, VersionEntry& entry) {
    return value.is_object() && read_string(value, catalogue::version, entry.version, true) &&
           read_string(value, catalogue::type, entry.type, true) &&
           read_string(value, catalogue::previous_version, entry.previous_version, false) &&
           read_count(value, catalogue::size, entry.size, 0) && read_digest(value, catalogue::sha256, entry.sha256) &&
           read_count(value, catalogue::growth, entry.growth, 0);
}

}  // namespace

Result<VersionHistory> parse_version_history(std::string_view body) {
    const auto decode_failure = fail(net::decode_error().text);
    if (find_non_json_byte(body)) return decode_failure;
    // Keys the catalogue does not list are ignored, repeats of them included.
    auto parsed = parse_json(body, {catalogue::latest_version, catalogue::current_base, catalogue::versions,
                                    catalogue::version, catalogue::type, catalogue::previous_version,
                                    catalogue::revision, catalogue::expires, catalogue::size, catalogue::sha256,
                                    catalogue::growth});
    if (!parsed || !parsed->is_object()) return decode_failure;
    const Json& document = *parsed;

    VersionHistory history;
    if (!read_string(document, catalogue::latest_version, history.latest_version, true) ||
        !read_string(document, catalogue::current_base, history.current_base, true)) {
        return decode_failure;
    }
    std::optional<std::uint64_t> revision;
    if (!read_count(document, catalogue::revision, revision, 1) ||
        !read_moment(document, catalogue::expires, history.expires)) {
        return decode_failure;
    }
    history.revision = revision.value_or(0);
    const auto versions = document.find(catalogue::versions);
    if (versions == document.end() || !versions->is_array()) return decode_failure;
    history.versions.reserve(versions->size());
    for (const Json& value : *versions) {
        VersionEntry entry;
        if (!read_entry(value, entry)) return decode_failure;
        history.versions.push_back(std::move(entry));
    }
    return history;
}

// The result points into history.versions, so the history must outlive it and its vector must not
// change meanwhile.
std::vector<const VersionEntry*> find_update_chain(std::string_view start, const VersionHistory& history) {
    // The first entry in document order for each previousVersion: one pass
    // over the catalogue instead of a search from its start for every step.
    std::unordered_map<std::string_view, std::size_t> first_from;
    first_from.reserve(history.versions.size());
    // try_emplace leaves an existing key alone, which makes the first entry win: if entries 0 and
    // 1 both follow "1", a walk from "1" takes entry 0. The keys are views of the history's own
    // strings.
    for (std::size_t i = 0; i < history.versions.size(); ++i) first_from.try_emplace(history.versions[i].previous_version, i);

    std::vector<const VersionEntry*> chain;
    std::vector<bool> taken(history.versions.size(), false);
    std::string_view current = start;
    for (;;) {
        const auto match = first_from.find(current);
        // No entry follows this version. The chain may be empty here, or end short of
        // latestVersion.
        if (match == first_from.end()) return chain;
        const std::size_t index = match->second;
        // With A to B at index 0 and B to A at index 1, a start at A takes both, finds index 0
        // again and returns two steps. Without this test the loop would not end.
        if (taken[index]) return chain;  // a cycle: stop with what was gathered
        taken[index] = true;
        const VersionEntry& entry = history.versions[index];
        chain.push_back(&entry);
        if (entry.version == history.latest_version) return chain;
        current = entry.version;
    }
}

const VersionEntry* find_base_entry(std::string_view version, const VersionHistory& history) {
    for (const VersionEntry& entry : history.versions) {
        if (entry.version == version && entry.type == catalogue::base_type) return &entry;
    }
    return nullptr;
}

bool version_sorts_before(std::string_view a, std::string_view b) {
    // std::string_view compares as unsigned bytes through char_traits<char>::compare.
    return a.compare(b) < 0;
}

}  // namespace orlix::updater
