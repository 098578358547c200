#pragma once
// Recognition of RFC 3339 date-time text, such as "2026-05-01T12:00:00Z" or
// "2026-05-01T12:00:00.5+02:00".

#include <string_view>

namespace orlix::self_update {

// True when the text is one RFC 3339 date-time: a real calendar date, "T" or
// "t", a time with seconds (00-60) and an optional fraction, then "Z", "z" or a
// numeric offset. Nothing may precede or follow it.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace orlix::self_update
