#pragma once
// Which targets the page may hand to the system's link handlers. Pure logic.

#include <string_view>

namespace orlix::modules {

// The link module's `open` pattern, ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ :
// one of the four schemes, at least one word character (a letter of any
// script, a digit or '_'), then at least one more character that is not a
// line feed.
bool matches_open_pattern(std::string_view target);

// The opener's `open_url` takes http, https, mailto and tel URLs only, so a
// page cannot start local files or programs through it.
bool is_openable_url(std::string_view url);

}  // namespace orlix::modules
