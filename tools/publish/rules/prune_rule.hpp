#pragma once
// Which archives prune may delete. An archive goes only when no catalogue of
// the store (the live one, each channel) needs it — for a player's way to the
// latest version or to rebuild a version players hold for the proof of the
// next push — and it has been so for longer than the grace period (cached
// catalogues, long downloads). How long is kept in the store's record
// "unneeded-since.txt": one line per unneeded archive,
// "<UTC time first found unneeded> <name>", sorted by name. Pure logic.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orlix::publish {

inline constexpr std::string_view prune_record_name = "unneeded-since.txt";

using PruneRecord = std::map<std::string, std::int64_t>;  // name -> seconds since 1970 (UTC)

std::string prune_record_text(const PruneRecord& record);

// Fails with "The prune record unneeded-since.txt is damaged at line <n>."
Result<PruneRecord> parse_prune_record(std::string_view text);

// "2026-12-17T13:47:15Z"
std::string utc_text(std::int64_t seconds);

// An archive of the live tree or of a channel: "windows/<x>.zip" or
// "channels/<name>/windows/<x>.zip".
bool is_archive_name(std::string_view name);

struct PruneCandidate {
    std::string name;
    std::int64_t since = 0;
};

struct PruneDecision {
    std::vector<PruneCandidate> removable;  // unneeded for longer than the grace period
    std::vector<PruneCandidate> waiting;    // unneeded, not yet for long enough
    PruneRecord record;                     // every unneeded archive there is, with its time
};

// `archives`: the store's archive names; `needed`: what any catalogue needs.
// An archive found unneeded for the first time is recorded at `now`; one
// needed again leaves the record, and so does one no longer there.
PruneDecision decide_prune(const std::vector<std::string>& archives, const std::set<std::string>& needed,
                           const PruneRecord& record, std::int64_t now, std::int64_t grace_seconds);

}  // namespace orlix::publish
