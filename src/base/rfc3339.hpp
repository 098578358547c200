#pragma once
// RFC 3339 date-time text, such as "2026-05-01T12:00:00Z" or
// "2026-05-01T12:00:00.5+02:00": recognised, and read as a moment.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orlix {

// True when the text is one RFC 3339 date-time: a real calendar date, "T" or
// "t", a time with seconds (00-60) and an optional fraction, then "Z", "z" or a
// numeric offset. Nothing may precede or follow it.
bool is_rfc3339_date_time(std::string_view text);

// The moment such a text names, to the second (a fraction is dropped, a leap
// second reads as the second before it); none when it is not one.
std::optional<std::chrono::sys_seconds> parse_rfc3339_date_time(std::string_view text);

// "YYYY-MM-DD HH:MM" of a moment in UTC.
std::string format_utc_minute(std::chrono::sys_seconds moment);

}  // namespace orlix
