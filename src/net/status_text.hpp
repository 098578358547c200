#pragma once
// Standard HTTP reason phrases.

#include <string_view>

namespace orlix::net {

// The reason phrase of a status code, or "<unknown status code>" for one without.
std::string_view reason_phrase(long status);

}  // namespace orlix::net
