/*
 * Decodes and checks UTF-8 strictly, and trims white space on top of that. Both is_valid and
 * trim_whitespace step through the text with decode, which moves the position only on success, so
 * they stop at the first malformed sequence.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace orlix::utf8 {
namespace {

bool is_whitespace(long cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

long decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    long cp = 0;
    long minimum = 0;
    // minimum is the smallest code point that needs this length; anything below it is an overlong
    // form, such as C0 80 for zero.
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, minimum = 0x10000;
    else return -1;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text
    // counts as malformed.
    if (pos + length > text.size()) return -1;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    pos += length;
    return cp;
}

bool is_valid(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (decode(bytes, pos) < 0) return false;
    }
    return true;
}

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t content_end = 0;  // end of the last non-white-space character
    // The text's size stands for "no content yet", as a real start is always smaller.
    std::size_t content_begin = text.size();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const long cp = decode(text, pos);
        // Malformed text comes back whole, with no trimming at either end.
        if (cp < 0) return text;
        if (is_whitespace(cp)) continue;
        if (content_begin == text.size()) content_begin = start;
        // Inner white space stays: " a b " gives begin 1 and end 4, hence "a b".
        content_end = pos;
    }
    if (content_begin == text.size()) return text.substr(0, 0);
    begin = content_begin;
    return text.substr(begin, content_end - begin);
}

}  // namespace orlix::utf8
