#pragma once
// Little-endian field reads over a byte span that the caller has already
// checked for length; ZIP stores every number this way.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orlix::zip {

inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

inline std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint64_t>(read_u32(bytes, at)) | (static_cast<std::uint64_t>(read_u32(bytes, at + 4)) << 32);
}

}  // namespace orlix::zip
