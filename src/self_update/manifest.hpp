#pragma once
// The update manifest published at a self-update endpoint, and the choice of
// the package for this platform.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "self_update/semver.hpp"

namespace orlix::self_update {

// Where a package is and the base64 text of its minisign signature file.
struct PackageEntry {
    std::string url;
    std::string signature;
    std::string platform_key;  // the `platforms` key it is listed under; "" for the top-level package
};

struct Manifest {
    std::string version_text;  // as published
    SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339 text, as published
    // With a `platforms` object: its entries by key, in document order.
    std::optional<std::vector<std::pair<std::string, PackageEntry>>> platforms;
    // Without `platforms`: the top-level package for every platform.
    std::optional<PackageEntry> universal;
    Json raw;  // the whole document as received
};

// Reads a manifest document. Fails with "invalid update manifest: <why>" when
// the text is not JSON, `version` is missing or not a semantic version,
// `pub_date` is not RFC 3339, a platform entry lacks `url` or `signature`, or
// there is neither `platforms` nor a top-level `url` and `signature`. Other
// members are ignored; an optional member that is null counts as absent.
Result<Manifest> parse_manifest(std::string_view text);

// The package for the first of `platform_keys` that the manifest's `platforms`
// holds, or the top-level package when there is no `platforms`. Fails with
// "the update manifest has no package for <keys joined by ", ">" otherwise.
Result<PackageEntry> choose_package(const Manifest& manifest, std::span<const std::string_view> platform_keys);

// True when the manifest's version ranks strictly above the running one.
bool is_newer_than(const Manifest& manifest, const SemanticVersion& running);

}  // namespace orlix::self_update
