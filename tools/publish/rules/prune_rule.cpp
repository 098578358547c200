/*
 * Keeps the time since when each archive has been unneeded, and decides from it which archives may
 * go. decide_prune deletes nothing itself: it returns the new record, which has to be stored as
 * prune_record_text and read back with parse_prune_record for the next run, or the waiting would
 * start again. utc_text and parse_utc_text turn seconds into the record's time text and back.
 */
#include "tools/publish/rules/prune_rule.hpp"

#include <chrono>
#include <cstdio>

#include "tools/publish/rules/store_names.hpp"

namespace orlix::publish {
namespace {

// "YYYY-MM-DDTHH:MM:SSZ" and nothing else.
std::optional<std::int64_t> parse_utc_text(std::string_view text) {
    if (text.size() != 20) return std::nullopt;
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A "d" in the shape stands for any digit, every other character for itself.
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(8, 2))}};
    const int hours = number(11, 2), minutes = number(14, 2), seconds = number(17, 2);
    // The shape alone would let 2026-02-30 through; ok() does not. A leap second written as :60 is
    // refused.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    // sys_days counts whole days from 1970-01-01, so "1970-01-02T00:00:01Z" gives 86400 + 1 =
    // 86401.
    return sys_days{date}.time_since_epoch().count() * std::int64_t{86400} + hours * 3600 + minutes * 60 + seconds;
}

// The name needs something before ".zip", and a "/" would put the file in a folder further down.
bool plain_archive_file(std::string_view rest) {
    return rest.size() > 4 && rest.substr(rest.size() - 4) == ".zip" && rest.find('/') == std::string_view::npos;
}

}  // namespace

std::string utc_text(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    // floor rounds down before 1970 too, where a plain cast would round towards zero: -1 gives
    // 1969-12-31T23:59:59Z.
    const auto day_start = floor<days>(time);
    const year_month_day date{day_start};
    const hh_mm_ss clock{time - day_start};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string prune_record_text(const PruneRecord& record) {
    std::string text;
    for (const auto& [name, since] : record) text += utc_text(since) + " " + name + "\n";
    return text;
}

Result<PruneRecord> parse_prune_record(std::string_view text) {
    PruneRecord record;
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The time takes 20 characters, the space is at index 20 and the name starts at 21 with at
        // least one character. The length is tested first, so that a short line is not read past
        // its end.
        const auto since = line.size() > 21 && line[20] == ' ' ? parse_utc_text(line.substr(0, 20)) : std::nullopt;
        if (!since || !is_archive_name(line.substr(21))) {
            return fail("The prune record " + std::string(prune_record_name) + " is damaged at line " +
                        std::to_string(line_number) + ".");
        }
        // A name that is listed twice keeps the later line's time.
        record[std::string(line.substr(21))] = *since;
    }
    return record;
}

bool is_archive_name(std::string_view name) {
    // "channels/../windows/<V>.zip" is a live archive under another name.
    if (!is_store_name(name)) return false;
    constexpr std::string_view windows = "windows/";
    constexpr std::string_view channels = "channels/";
    if (name.substr(0, windows.size()) == windows) return plain_archive_file(name.substr(windows.size()));
    if (name.substr(0, channels.size()) != channels) return false;
    const std::string_view rest = name.substr(channels.size());
    const auto slash = rest.find('/');
    // The channel is exactly one component and not empty: "channels/beta/windows/1.zip" passes,
    // "channels//windows/1.zip" does not.
    if (slash == 0 || slash == std::string_view::npos) return false;
    const std::string_view inner = rest.substr(slash + 1);
    return inner.substr(0, windows.size()) == windows && plain_archive_file(inner.substr(windows.size()));
}

PruneDecision decide_prune(const std::vector<std::string>& archives, const std::set<std::string>& needed,
                           const PruneRecord& record, std::int64_t now, std::int64_t grace_seconds) {
    PruneDecision decision;
    // The new record is built from nothing, so an archive that is needed for a while loses its old
    // time and starts again from `now` when it is next found unneeded.
    for (const std::string& name : archives) {
        if (!is_archive_name(name) || needed.count(name)) continue;
        const auto known = record.find(name);
        const std::int64_t since = known == record.end() ? now : known->second;
        decision.record[name] = since;
        // With a grace of 100 seconds, an archive unneeded since 1000 still waits at 1100 and may
        // go at 1101. A recorded time later than `now`, as a clock set back can leave, waits too.
        const bool long_enough = since <= now && now - since > grace_seconds;
        (long_enough ? decision.removable : decision.waiting).push_back({name, since});
    }
    return decision;
}

}  // namespace orlix::publish
