#pragma once
// Conversions between UTF-8 (the launcher's text) and UTF-16 (the Windows API's
// and the credential blob's), plus the lossy forms used to show paths as text.
// Pure functions, safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_bytes.hpp"

namespace orlix::text {

// Number of UTF-16 code units of a UTF-8 text (each malformed byte counts as
// one U+FFFD).
std::size_t utf16_length(std::string_view utf8);

// UTF-16 code units; malformed UTF-8 bytes become U+FFFD.
std::u16string to_utf16(std::string_view utf8);

// UTF-8 text; unpaired surrogates become U+FFFD.
std::string from_utf16_lossy(std::u16string_view utf16);

// Well-formed UTF-8 of bytes that may not be: each malformed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text as UTF-16 little-endian bytes without a terminating zero.
SecretBytes encode_utf16le(std::string_view utf8);

// The UTF-8 text of UTF-16 little-endian bytes. Fails on an odd byte count
// or an unpaired surrogate.
Result<SecretText> decode_utf16le(std::span<const std::uint8_t> bytes);

}  // namespace orlix::text
