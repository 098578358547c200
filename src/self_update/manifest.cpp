#include "self_update/manifest.hpp"

#include "base/rfc3339.hpp"

namespace orlix::self_update {
namespace {

Failure invalid(std::string_view why) { return fail("invalid update manifest: " + std::string(why)); }

// An optional string member: absent and null are both "none".
Result<std::optional<std::string>> optional_string(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return invalid(std::string("`") + key + "` is not a string");
    return std::optional<std::string>(found->get<std::string>());
}

// A null member is reported as missing, because optional_string has already turned it into none.
// where completes the message, as in "missing `url` of platform linux"; a wrong type is reported
// without it.
Result<std::string> required_string(const Json& object, const char* key, std::string_view where) {
    auto value = optional_string(object, key);
    if (!value) return value.failure();
    if (!value->has_value()) return invalid("missing `" + std::string(key) + "`" + std::string(where));
    return std::move(**value);
}

Result<PackageEntry> read_entry(const Json& object, std::string_view where) {
    if (!object.is_object()) return invalid("platform entry" + std::string(where) + " is not an object");
    auto url = required_string(object, "url", where);
    if (!url) return url.failure();
    auto signature = required_string(object, "signature", where);
    if (!signature) return signature.failure();
    return PackageEntry{std::move(*url), std::move(*signature), ""};
}

Status read_packages(const Json& document, Manifest& manifest) {
    const auto platforms = document.find("platforms");
    if (platforms == document.end() || platforms->is_null()) {
        // The document itself serves as the entry here, so url and signature are read from the top
        // level by the same rules.
        auto entry = read_entry(document, "");
        if (!entry) return entry.failure();
        manifest.universal = std::move(*entry);
        return Ok{};
    }
    if (!platforms->is_object()) return invalid("`platforms` is not an object");
    // Set before the loop so that an empty `platforms` object still counts as present.
    // choose_package then reports that no package matches instead of reading universal, which is
    // empty in that case.
    manifest.platforms.emplace();
    for (const auto& [key, value] : platforms->items()) {
        auto entry = read_entry(value, " of platform " + key);
        // One bad entry rejects the whole manifest, even if it belongs to another platform.
        if (!entry) return entry.failure();
        entry->platform_key = key;
        manifest.platforms->emplace_back(key, std::move(*entry));
    }
    return Ok{};
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
    auto document = parse_json(text);
    if (!document) return invalid(document.error());
    if (!document->is_object()) return invalid("not a JSON object");

    Manifest manifest;
    auto version = required_string(*document, "version", "");
    if (!version) return version.failure();
    auto parsed_version = parse_semantic_version(*version);
    if (!parsed_version) return invalid(parsed_version.error());
    manifest.version_text = std::move(*version);
    manifest.version = std::move(*parsed_version);

    auto notes = optional_string(*document, "notes");
    if (!notes) return notes.failure();
    manifest.notes = std::move(*notes);

    auto pub_date = optional_string(*document, "pub_date");
    if (!pub_date) return pub_date.failure();
    // The first * opens the Result and the second the optional, so an absent date passes
    // unchecked.
    if (*pub_date && !is_rfc3339_date_time(**pub_date)) return invalid("`pub_date` is not an RFC 3339 date-time");
    manifest.pub_date = std::move(*pub_date);

    if (auto packages = read_packages(*document, manifest); !packages) return packages.failure();
    // Moved last, since the steps above still read from the document.
    manifest.raw = std::move(*document);
    return manifest;
}

Result<PackageEntry> choose_package(const Manifest& manifest, std::span<const std::string_view> platform_keys) {
    // universal is dereferenced unchecked: parse_manifest fills it when `platforms` is absent, but
    // a default-made Manifest has neither.
    if (!manifest.platforms) return *manifest.universal;
    // The caller's order decides, not the manifest's: with keys a, b and a manifest listing b
    // before a, the entry for a is returned.
    for (const auto key : platform_keys) {
        for (const auto& [name, entry] : *manifest.platforms) {
            if (name == key) return entry;
        }
    }
    std::string keys;
    for (const auto key : platform_keys) {
        if (!keys.empty()) keys += ", ";
        keys += key;
    }
    return fail("the update manifest has no package for " + keys);
}

bool is_newer_than(const Manifest& manifest, const SemanticVersion& running) {
    // Equal precedence gives false, so the running version does not count as newer than itself.
    return compare_precedence(manifest.version, running) > 0;
}

}  // namespace orlix::self_update
