#pragma once
// What the JSON reader lets through although it is no JSON text: it skips a
// leading UTF-8 byte order mark and ends its input at a NUL byte. Readers that
// must be strict refuse such texts first. And what it would build at any
// cost: arrays and objects nested without limit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlix {

// Describes the first such byte of `text`, if there is one.
inline std::optional<std::string> find_non_json_byte(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return "syntax error at byte 1: a byte order mark is not JSON";
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    return "syntax error at byte " + std::to_string(nul + 1) + ": a NUL character is not JSON";
}

// No document the launcher reads nests deeper than this; a deeper one is
// refused before the reader builds anything.
inline constexpr std::size_t max_json_depth = 64;

// Describes where `text` opens its (max_json_depth + 1)th nested array or
// object, if it does; brackets inside strings do not count. One pass, no memory.
inline std::optional<std::string> find_excess_nesting(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == ']' || c == '}') depth -= depth > 0 ? 1 : 0;
        else if ((c == '[' || c == '{') && ++depth > max_json_depth) {
            return "syntax error at byte " + std::to_string(i + 1) + ": nesting deeper than " +
                   std::to_string(max_json_depth) + " levels";
        }
    }
    return std::nullopt;
}

}  // namespace orlix
