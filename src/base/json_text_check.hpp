#pragma once
// What the JSON reader lets through although it is no JSON text: it skips a
// leading UTF-8 byte order mark and ends its input at a NUL byte. Readers that
// must be strict refuse such texts first.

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

}  // namespace orlix
