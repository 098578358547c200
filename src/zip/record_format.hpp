#pragma once
// The fixed parts of the ZIP records that the reader checks and the writer
// writes: signatures, fixed sizes, the general-purpose flag for UTF-8 names,
// the ZIP64 extra field's id and the saturated values that send a field to it.

#include <cstddef>
#include <cstdint>

namespace orlix::zip {

inline constexpr std::uint32_t local_header_signature = 0x04034b50;
inline constexpr std::uint32_t central_header_signature = 0x02014b50;
inline constexpr std::uint32_t end_signature = 0x06054b50;
inline constexpr std::uint32_t zip64_end_signature = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_signature = 0x07064b50;

// Each record's size up to its variable-length fields.
inline constexpr std::size_t local_header_size = 30;
inline constexpr std::size_t central_header_size = 46;
inline constexpr std::size_t end_record_size = 22;
inline constexpr std::size_t zip64_locator_size = 20;
inline constexpr std::size_t zip64_end_record_size = 56;

inline constexpr std::uint16_t flag_utf8_names = 1u << 11;
inline constexpr std::uint16_t zip64_extra_id = 0x0001;
inline constexpr std::uint32_t saturated32 = 0xFFFFFFFF;
inline constexpr std::uint16_t saturated16 = 0xFFFF;

}  // namespace orlix::zip
