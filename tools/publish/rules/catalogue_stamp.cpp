/*
 * Works out the revision and expiry of the next catalogue, sets them in a document, and converts
 * between time points and UTC text. next_stamp reads the catalogue being replaced and yields a
 * stamp; stamped then writes that stamp into a copy of the new document. same_offer leaves both
 * members out, so a difference in the stamp alone does not count as a change. Unusable stored
 * values come back as failure text, not as exceptions.
 */
#include "tools/publish/rules/catalogue_stamp.hpp"

#include <cstdio>
#include <limits>

namespace orlix::publish {
namespace {

using namespace std::chrono;

struct Civil {
    year_month_day date;
    hh_mm_ss<seconds> time;
};

// Rounds down, not towards zero, so the time of day is not negative before 1970: one second before
// the epoch becomes 1969-12-31 23:59:59.
Civil civil(Clock::time_point point) {
    const auto second = floor<seconds>(point);
    const auto day = floor<days>(second);
    return {year_month_day(day), hh_mm_ss<seconds>(second - day)};
}

// Checks the bounds for each character, so text that is too short gives false. After a false
// result `value` may hold the digits read so far.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// A stored expiry: none without the member, failure text when unreadable.
Result<std::optional<std::string>> stored_expiry(const Json& document) {
    const auto found = document.find(expires_member);
    if (found == document.end()) return std::optional<std::string>();
    if (!found->is_string() || !parse_utc_text(found->get<std::string>())) {
        return fail("The store's catalogue's expiry " + found->dump() +
                    " is not a UTC time (YYYY-MM-DDTHH:MM:SSZ); give --expires-in DAYS.");
    }
    // The text is kept as stored, so an expiry written with a fraction of a second keeps it.
    return std::optional<std::string>(found->get<std::string>());
}

}  // namespace

std::string utc_text(Clock::time_point time) {
    const Civil at = civil(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(at.date.year()),
                  static_cast<unsigned>(at.date.month()), static_cast<unsigned>(at.date.day()),
                  static_cast<long>(at.time.hours().count()), static_cast<long>(at.time.minutes().count()),
                  static_cast<long>(at.time.seconds().count()));
    return text;
}

std::string minute_text(Clock::time_point time) {
    std::string text = utc_text(time);  // YYYY-MM-DDTHH:MM:SSZ
    // Index 10 is the T and the minutes end at index 15: "2030-01-02T03:04:05Z" becomes
    // "2030-01-02 03:04".
    text[10] = ' ';
    return text.substr(0, 16);
}

std::optional<Clock::time_point> parse_utc_text(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test must come before the direct indexing; 20 is the length of the shortest
    // accepted form, the one without a fraction.
    if (!digits(text, 0, 4, y) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || text[10] != 'T' || !digits(text, 11, 2, h) || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
        return std::nullopt;
    }
    // Index 19 follows the seconds and holds either the Z or the point of a fraction. With
    // "05.25Z" at the end, `end` moves from 19 to 22 in a text of 23 characters.
    std::size_t end = 19;
    if (text[end] == '.') {
        ++end;
        const std::size_t first = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == first) return std::nullopt;
    }
    // The length is compared first, so text[end] is read only when it is the last character.
    if (end + 1 != text.size() || text[end] != 'Z') return std::nullopt;
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // The calendar check refuses dates such as 2023-02-29; a leap second written as 60 is refused
    // too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return time_point_cast<Clock::duration>(sys_days(date) + hours(h) + minutes(mi) + seconds(s));
}

Result<std::optional<std::uint64_t>> catalogue_revision(const Json& document) {
    const auto found = document.find(revision_member);
    if (found == document.end()) return std::optional<std::uint64_t>();
    // The library tells signed from unsigned integers, so a positive signed value is accepted as
    // well. An unsigned 0 passes here and is caught by the next test.
    const bool whole = found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() > 0);
    if (!whole || found->get<std::uint64_t>() == 0) {
        return fail("The store's catalogue has the revision " + found->dump() +
                    ", not a whole number of at least 1; fix it first.");
    }
    return std::optional<std::uint64_t>(found->get<std::uint64_t>());
}

Result<CatalogueStamp> next_stamp(const StampInput& input) {
    // Stays 0 for a first catalogue or one without the member, which makes the new revision 1.
    std::uint64_t previous = 0;
    std::optional<std::string> kept_expiry;
    if (input.replaced) {
        auto revision = catalogue_revision(*input.replaced);
        if (!revision) return revision.failure();
        if (*revision) previous = **revision;
        // The stored expiry is read only when no new one is given, so an unreadable or past expiry
        // does not block a push that replaces it.
        if (!input.expires_in_days) {
            auto expiry = stored_expiry(*input.replaced);
            if (!expiry) return expiry.failure();
            kept_expiry = std::move(*expiry);
        }
    }
    // JSON readers other than ours hold integers as doubles: stay where they are exact.
    if (previous >= (std::uint64_t{1} << 53) - 1) return fail("The store's catalogue has reached the highest revision.");

    CatalogueStamp stamp;
    // The check above keeps `previous` below 2^53 - 1, so the highest revision written is 2^53 -
    // 1.
    stamp.revision = previous + 1;
    if (input.expires_in_days) {
        stamp.expires = utc_text(input.now + days(*input.expires_in_days));
        return stamp;
    }
    if (kept_expiry) {
        // The optional holds a value here, because stored_expiry has already parsed the same text.
        const auto at = *parse_utc_text(*kept_expiry);
        // An expiry equal to the present moment counts as passed.
        if (at <= input.now) {
            return fail("The store's catalogue expired on " + minute_text(at) +
                        " UTC, and launchers refuse it; give --expires-in DAYS.");
        }
        stamp.expires = std::move(kept_expiry);
    }
    return stamp;
}

Json stamped(const Json& document, const CatalogueStamp& stamp) {
    Json out = Json::object();
    const auto add_stamp = [&] {
        out[revision_member] = stamp.revision;
        if (stamp.expires) out[expires_member] = *stamp.expires;
    };
    const bool has_base = document.contains(updater::catalogue::current_base);
    // Without currentBase there is no place to follow, so the stamp goes first.
    if (!has_base) add_stamp();
    for (const auto& [name, value] : document.items()) {
        // Old stamp members are dropped wherever they stood; copied, they could overwrite the new
        // values.
        if (name == revision_member || name == expires_member) continue;
        out[name] = value;
        if (name == updater::catalogue::current_base) add_stamp();
    }
    return out;
}

bool same_offer(const Json& a, const Json& b) {
    // Erasing by key throws on anything but an object, so other values are compared directly.
    if (!a.is_object() || !b.is_object()) return a == b;
    Json left = a;
    Json right = b;
    for (Json* side : {&left, &right}) {
        side->erase(revision_member);
        side->erase(expires_member);
    }
    // Members in another order offer the same.
    return nlohmann::json::parse(left.dump()) == nlohmann::json::parse(right.dump());
}

}  // namespace orlix::publish
