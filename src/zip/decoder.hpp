#pragma once
// What every method's decoder shares: the entry's compressed bytes arrive
// through one fixed buffer, and decoded bytes leave through the sink in pieces
// of at most `output_chunk_size`.

#include <array>
#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "zip/archive_file.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {

// Compressed bytes are read 64 KiB at a time (a read of 8 KiB per call cost
// more system time than the inflating); decoded pieces stay at 8 KiB, so where
// an entry longer than it claims is cut off does not change.
inline constexpr std::size_t input_chunk_size = 64 * 1024;
inline constexpr std::size_t output_chunk_size = 8 * 1024;

// The compressed data of one entry, exactly its declared compressed size and
// never more, a buffer at a time.
class CompressedInput {
public:
    CompressedInput(ArchiveFile& file, std::uint64_t offset, std::uint64_t length)
        : m_file(file), m_offset(offset), m_remaining(length) {}

    // The next piece; empty once the compressed data is used up.
    Result<std::span<const std::uint8_t>> next();

    bool exhausted() const { return m_remaining == 0; }

private:
    ArchiveFile& m_file;
    std::uint64_t m_offset;
    std::uint64_t m_remaining;
    std::array<std::uint8_t, input_chunk_size> m_buffer;
};

// Decodes the whole entry into the sink. Fails with the sink's text, an input
// read failure, or "invalid Zip archive: …" for corrupt or truncated data.
using DecodeFn = Status (*)(const EntryInfo& entry, CompressedInput& input, const DataSink& output);

// The decoder this build has for the method, or nullptr.
DecodeFn find_decoder(std::uint16_t method);

// Texts the decoders share.
Failure truncated_data();
Failure corrupt_data(std::string_view method_name);

}  // namespace orlix::zip
