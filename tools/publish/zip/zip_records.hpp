#pragma once
// The writer's header records, byte for byte: local headers, central headers
// and the end records. Every field that could vary between runs is fixed here.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/zip/zip_writer.hpp"

namespace orlix::zip {

inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflate = 8;

struct WrittenEntry {
    std::string name;
    bool directory = false;
    std::uint16_t method = method_stored;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

// The local header. Its length depends only on the name, the uncompressed size
// and the offset, so a header written before the data is known can be
// rewritten in place once it is.
std::vector<std::uint8_t> local_header(const WrittenEntry& entry, const Zip64Limits& limits);

void append_central_header(std::vector<std::uint8_t>& out, const WrittenEntry& entry, const Zip64Limits& limits);

// The end of central directory record, preceded by the ZIP64 end record and
// its locator where a count, size or offset needs them; they follow the
// central directory directly.
std::vector<std::uint8_t> end_records(std::uint64_t entry_count, std::uint64_t directory_offset,
                                      std::uint64_t directory_size, const Zip64Limits& limits);

}  // namespace orlix::zip
