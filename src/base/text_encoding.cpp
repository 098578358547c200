/*
 * Converts between UTF-8 and UTF-16 one code point at a time. The functions that read UTF-8 share
 * next_code_point, and those that read UTF-16 share for_each_code_point, so measuring and writing
 * passes agree on what the input contains. Malformed input becomes U+FFFD, except in
 * decode_utf16le, which fails instead. The functions keep no state between calls.
 */
#include "base/text_encoding.hpp"

#include "base/utf8.hpp"

namespace orlix::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes the code point at text[pos] and advances pos; a malformed sequence
// yields U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const long cp = utf8::decode(text, pos);
    if (cp >= 0) return static_cast<char32_t>(cp);
    // decode leaves pos alone on failure, so this step is what keeps the callers' loops moving. A
    // cut-off E2 82 therefore yields two U+FFFD, one for each byte.
    ++pos;
    return replacement;
}

// Expects a code point of at most 0x10FFFF. The lead byte carries the top bits and each following
// byte six more: 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Must use the same limits as append_utf8, since decode_utf16le reserves by this count.
std::size_t utf8_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Walks UTF-16 code units as code points. Returns false at an unpaired
// surrogate when `strict`; otherwise it becomes U+FFFD.
template <class Units, class Visit>
bool for_each_code_point(std::size_t count, Units unit_at, bool strict, Visit visit) {
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = unit_at(i);
        // The bound on i + 1 comes first, so a high surrogate in last place is treated as unpaired
        // and nothing past the end is read.
        if (is_high_surrogate(unit) && i + 1 < count && is_low_surrogate(unit_at(i + 1))) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            visit(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00));
            ++i;
            continue;
        }
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            if (strict) return false;
            visit(replacement);
            continue;
        }
        visit(unit);
    }
    return true;
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    // Code points from 0x10000 up need a surrogate pair, hence two units.
    for (std::size_t pos = 0; pos < utf8.size();) units += next_code_point(utf8, pos) >= 0x10000 ? 2 : 1;
    return units;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf16_length(utf8));
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
            continue;
        }
        // The reverse of the pairing above: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
        // give D83D and whose lower ten bits 0x200 give DE00.
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    return out;
}

std::string from_utf16_lossy(std::u16string_view utf16) {
    std::string out;
    for_each_code_point(utf16.size(), [&](std::size_t i) { return utf16[i]; }, false,
                        [&](char32_t cp) { append_utf8(out, cp); });
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a first estimate: a malformed byte grows to the three bytes of U+FFFD, so the text may
    // still reallocate.
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

SecretBytes encode_utf16le(std::string_view utf8) {
    // The buffer cannot grow, so the loop below must produce exactly the units that utf16_length
    // counted; both decode the text the same way.
    SecretBytes bytes(2 * utf16_length(utf8));
    std::size_t out = 0;
    auto put = [&](char16_t unit) {
        bytes.data()[out++] = static_cast<std::uint8_t>(unit & 0xFF);
        bytes.data()[out++] = static_cast<std::uint8_t>(unit >> 8);
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        if (cp < 0x10000) {
            put(static_cast<char16_t>(cp));
            continue;
        }
        put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    return bytes;
}

Result<SecretText> decode_utf16le(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return fail("invalid UTF-16: odd byte count " + std::to_string(bytes.size()));
    const std::size_t count = bytes.size() / 2;
    const auto unit_at = [&](std::size_t i) {
        // The low byte comes first: 3D D8 reads as 0xD83D.
        return static_cast<char16_t>(bytes[2 * i] | (static_cast<char16_t>(bytes[2 * i + 1]) << 8));
    };
    // Measure first so the text is allocated once and no unwiped copy is left behind.
    std::size_t length = 0;
    if (!for_each_code_point(count, unit_at, true, [&](char32_t cp) { length += utf8_length(cp); })) {
        return fail("invalid UTF-16: unpaired surrogate");
    }
    SecretText text;
    text.text().reserve(length);
    // The first pass has already refused unpaired surrogates, so this one runs to the end and its
    // result needs no check.
    for_each_code_point(count, unit_at, true, [&](char32_t cp) { append_utf8(text.text(), cp); });
    return text;
}

}  // namespace orlix::text
