#pragma once
// CRC-32 as ZIP uses it (the reflected polynomial 0xEDB88320), computed by the
// fastest library the build has.

#include <cstdint>
#include <span>

namespace orlix::zip {

// Continues `crc` (0 to start) over `bytes`.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace orlix::zip
