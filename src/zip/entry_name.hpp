#pragma once
// Entry names as UTF-8: taken as they are when the entry's language-encoding
// flag is set, else read as code page 437, as the ZIP format defines.

#include <cstdint>
#include <span>
#include <string>

namespace orlix::zip {

enum class NameEncoding { Cp437, Utf8 };

// Invalid UTF-8 under the flag becomes U+FFFD rather than failing the whole
// archive: the name is still shown and checked by the caller's path rules.
std::string decode_entry_name(std::span<const std::uint8_t> raw, NameEncoding encoding);

}  // namespace orlix::zip
