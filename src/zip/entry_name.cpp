/*
 * Turns the raw bytes of an entry name into a UTF-8 string. decode_entry_name picks one of two
 * paths by the encoding: one checks the input as UTF-8 sequence by sequence, the other looks each
 * byte up as code page 437. Neither path can report a failure, so bad input shows up as U+FFFD in
 * the result. The functions keep no state between calls.
 */
#include "zip/entry_name.hpp"

#include <array>

namespace orlix::zip {
namespace {

// Code points of the bytes 0x80 to 0xFF in code page 437; 0x00 to 0x7F are ASCII.
constexpr std::array<char32_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t replacement = 0xFFFD;

// Picks the length by the size of the code point, then puts six bits in each continuation byte:
// 0xE9 becomes C3 A9, and 0x2591 becomes E2 96 91. It doesn't check for surrogates or values above
// 0x10FFFF, so callers must pass valid code points.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        return;
    }
    if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        return;
    }
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Length of the well-formed UTF-8 sequence at raw[pos], or 0 when malformed.
std::size_t utf8_sequence_length(std::span<const std::uint8_t> raw, std::size_t pos) {
    // Requires pos < raw.size(); the caller's loop ensures it.
    const std::uint8_t lead = raw[pos];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. It rejects overlong forms: C0 AF decodes to
    // 0x2F, below 0x80, so it counts as malformed.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, minimum = 0x10000;
    else return 0;
    // Must come before the loop, which reads the continuation bytes without a bounds check.
    if (pos + length > raw.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((raw[pos + i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (raw[pos + i] & 0x3F);
    }
    // ED A0 80 has the right shape but decodes to 0xD800, a surrogate, which UTF-8 doesn't allow.
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (cp < minimum || cp > 0x10FFFF || surrogate) return 0;
    return length;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t length = utf8_sequence_length(raw, pos);
        // Skips just one byte, so a valid character right after a broken sequence survives: E2 82
        // 41 gives two U+FFFD and then "A".
        if (length == 0) {
            append_utf8(out, replacement);
            ++pos;
            continue;
        }
        out.append(reinterpret_cast<const char*>(raw.data() + pos), length);
        pos += length;
    }
    return out;
}

std::string decode_cp437(std::span<const std::uint8_t> raw) {
    std::string out;
    out.reserve(raw.size());
    // Bytes from 0x80 up index the table from 0, so 0x82 reads element 2, 0xE9. Control bytes, NUL
    // included, pass through unchanged.
    for (const std::uint8_t byte : raw) append_utf8(out, byte < 0x80 ? char32_t(byte) : cp437_high[byte - 0x80]);
    return out;
}

}  // namespace

std::string decode_entry_name(std::span<const std::uint8_t> raw, NameEncoding encoding) {
    if (encoding == NameEncoding::Utf8) return decode_utf8_lossy(raw);
    return decode_cp437(raw);
}

}  // namespace orlix::zip
