#pragma once
// Small UTF-8 helpers for text read from disk.

#include <string>
#include <string_view>

namespace orlix::utf8 {

// Decodes the code point at text[pos] (pos < text.size()) and advances pos past
// it; answers -1 and leaves pos alone when the sequence there is malformed.
long decode(std::string_view text, std::size_t& pos);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid(std::string_view bytes);

// Removes leading and trailing Unicode white space. The text must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);

}  // namespace orlix::utf8
