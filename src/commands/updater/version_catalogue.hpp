#pragma once
// The content store's catalogue and the walk that finds the steps from an
// installed version towards the newest one. Pure logic: no network, no disk.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orlix::updater {

struct VersionEntry {
    std::string version;
    std::string type;  // "base": a full archive; anything else: a patch
    std::string previous_version;  // "" when the catalogue leaves it out
};

struct VersionHistory {
    std::string latest_version;
    std::string current_base;
    std::vector<VersionEntry> versions;  // document order matters
};

// Parses the catalogue strictly: required members with their exact JSON types,
// unknown members ignored. Fails with "error decoding response body".
Result<VersionHistory> parse_version_history(std::string_view body);

// The steps from `start` towards latestVersion, in order, as pointers into
// `history`. Every search starts at the first entry; the first match wins. An
// entry is never taken twice, so a cycle ends the walk with the chain so far.
std::vector<const VersionEntry*> find_update_chain(std::string_view start, const VersionHistory& history);

// Versions are opaque text ordered byte by byte (a prefix sorts first).
bool version_sorts_before(std::string_view a, std::string_view b);

}  // namespace orlix::updater
