#pragma once
// The content store's catalogue and the walk that finds the steps from an
// installed version towards the newest one. Pure logic: no network, no disk.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orlix::updater {

struct VersionEntry {
    std::string version;
    std::string type;  // "base": a full archive; anything else: a patch
    std::string previous_version;  // "" when the catalogue leaves it out
    // What a store that checks its archives lists for each step: the archive's
    // length and SHA-256 (lower-case hex), and how many bytes installing it
    // adds before its clean-up. Each is none when the catalogue leaves it out.
    std::optional<std::uint64_t> size{};
    std::optional<std::string> sha256{};
    std::optional<std::uint64_t> growth{};
};

struct VersionHistory {
    std::string latest_version;
    std::string current_base;
    std::vector<VersionEntry> versions;  // document order matters
    // One higher on every catalogue the studio writes to a store; 0 when the
    // catalogue has none. Trusted only from a catalogue whose signature holds.
    std::uint64_t revision = 0;
    std::optional<std::chrono::sys_seconds> expires{};
};

// Parses the catalogue strictly: required members with their exact JSON types,
// unknown members ignored. The optional members must have their types too:
// `revision` an integer of at least 1, `expires` an RFC 3339 date-time, a
// step's `size` and `growth` integers of at least 0 and its `sha256` 64
// lower-case hex digits. Fails with "error decoding response body".
Result<VersionHistory> parse_version_history(std::string_view body);

// The archive a step produces when a fresh installation starts from `version`:
// the first entry of type "base" for that version, if the catalogue has one.
const VersionEntry* find_base_entry(std::string_view version, const VersionHistory& history);

// The steps from `start` towards latestVersion, in order, as pointers into
// `history`. Every search starts at the first entry; the first match wins. An
// entry is never taken twice, so a cycle ends the walk with the chain so far.
std::vector<const VersionEntry*> find_update_chain(std::string_view start, const VersionHistory& history);

// Versions are opaque text ordered byte by byte (a prefix sorts first).
bool version_sorts_before(std::string_view a, std::string_view b);

}  // namespace orlix::updater
