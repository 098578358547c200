#pragma once
// The revision and expiry every catalogue the tool writes carries. Launchers
// refuse a catalogue whose revision is below one they have seen (a rollback)
// and one whose expiry has passed (a store frozen on an old catalogue), so
// each write is one revision higher than the catalogue it replaces, and an
// expiry, once a store has one, is renewed or kept, never dropped silently.
// Pure logic: no disk, no network, the time is handed in.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/updater/catalogue_members.hpp"

namespace orlix::publish {

inline constexpr const char* revision_member = updater::catalogue::revision;
inline constexpr const char* expires_member = updater::catalogue::expires;

using Clock = std::chrono::system_clock;

// The longest --expires-in: ten years.
inline constexpr unsigned max_expiry_days = 3650;

struct StampInput {
    const Json* replaced = nullptr;  // the catalogue being replaced; none for a store's (or channel's) first
    std::optional<unsigned> expires_in_days;  // --expires-in
    Clock::time_point now;
};

struct CatalogueStamp {
    std::uint64_t revision = 1;
    std::optional<std::string> expires;  // "YYYY-MM-DDTHH:MM:SSZ"
};

// One above the replaced catalogue's revision (0 without the member);
// the expiry --expires-in days from now, else the replaced catalogue's.
// Fails with a text that says what to fix: a replaced revision that is not a
// whole number of at least 1, or an expiry kept from it that cannot be read
// or has passed.
Result<CatalogueStamp> next_stamp(const StampInput& input);

// The document with the stamp's members, placed after currentBase; a stamp
// without expiry removes the member.
Json stamped(const Json& document, const CatalogueStamp& stamp);

// Whether two catalogues offer the same, revision and expiry aside.
bool same_offer(const Json& a, const Json& b);

// The revision a catalogue carries: none without the member; fails when the
// member is not a whole number of at least 1.
Result<std::optional<std::uint64_t>> catalogue_revision(const Json& document);

// UTC time as catalogues carry it, "YYYY-MM-DDTHH:MM:SSZ", and back (a
// fraction of a second is accepted and dropped); none when the text is not
// of that form or names no real date.
std::string utc_text(Clock::time_point time);
std::optional<Clock::time_point> parse_utc_text(std::string_view text);

// "YYYY-MM-DD HH:MM", as texts show an expiry.
std::string minute_text(Clock::time_point time);

}  // namespace orlix::publish
