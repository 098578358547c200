#include "app/modules/link_rules.hpp"

#include <array>
#include <cstdint>

namespace orlix::modules {
namespace {

// Length of the UTF-8 sequence at the start of `text` and its code point;
// {0, 0} when malformed or empty.
std::pair<std::size_t, std::uint32_t> decode_first(std::string_view text) {
    if (text.empty()) return {0, 0};
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || text.size() < length) return {0, 0};
    std::uint32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return {length, cp};
}

// Word characters: ASCII letters, digits and '_', and the letters of other
// scripts, approximated as every code point from U+00C0 outside the blocks of
// punctuation, symbols and spaces.
bool is_word_char(std::uint32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
    }
    if (cp == 0xAA || cp == 0xB5 || cp == 0xBA) return true;
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
    if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation and ideographic space
    if (cp >= 0xFE30 && cp <= 0xFE6F) return false;  // compatibility and small forms
    if (cp >= 0xFF00 && cp <= 0xFF0F) return false;  // full-width punctuation
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return true;
}

}  // namespace

bool matches_open_pattern(std::string_view target) {
    constexpr std::array<std::string_view, 4> prefixes{"mailto:", "tel:", "http://", "https://"};
    for (const auto prefix : prefixes) {
        if (!target.starts_with(prefix)) continue;
        const std::string_view rest = target.substr(prefix.size());
        const auto [length, cp] = decode_first(rest);
        if (length == 0 || !is_word_char(cp)) continue;
        const std::string_view after = rest.substr(length);
        // `.` needs one character that is not a line feed; a malformed byte
        // still counts as one.
        if (!after.empty() && after.front() != '\n') return true;
    }
    return false;
}

bool is_openable_url(std::string_view url) {
    constexpr std::array<std::string_view, 4> schemes{"http://", "https://", "mailto:", "tel:"};
    for (const auto scheme : schemes) {
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    }
    return false;
}

}  // namespace orlix::modules
