/*
 * Cuts an entry's compressed range into pieces that fit one buffer, maps a method number to the
 * function that decodes it, and builds the failures that decoders report for truncated or corrupt
 * data.
 */
#include "zip/decoder.hpp"

#include <algorithm>

#include "zip/decoders/decoders.hpp"
#include "zip/failure_texts.hpp"

namespace orlix::zip {

Result<std::span<const std::uint8_t>> CompressedInput::next() {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, m_buffer.size()));
    // The piece is a view of m_buffer, which the next call overwrites, so a caller must finish
    // with one piece before asking for another.
    const std::span<std::uint8_t> piece(m_buffer.data(), length);
    if (length == 0) return std::span<const std::uint8_t>();
    if (auto read = m_file.read_at(m_offset, piece); !read) return read.failure();
    // The position moves only after a successful read. An entry of 100,000 bytes comes as 65,536,
    // then 34,464, then an empty piece.
    m_offset += length;
    m_remaining -= length;
    return std::span<const std::uint8_t>(piece);
}

// Which methods a build decodes is chosen in CMake; a method left out answers
// as unsupported.
DecodeFn find_decoder(std::uint16_t method) {
    switch (method) {
        case 0: return decode_stored;
        case 8: return decode_deflate;
#if ORLIX_ZIP_DEFLATE64
        case 9: return decode_deflate64;
#endif
#if ORLIX_ZIP_BZIP2
        case 12: return decode_bzip2;
#endif
#if ORLIX_ZIP_LZMA
        case 14: return decode_lzma;
        case 95: return decode_xz;
#endif
#if ORLIX_ZIP_ZSTD
        case 93: return decode_zstd;
#endif
        default: return nullptr;
    }
}

Failure truncated_data() { return fail(texts::invalid("Compressed data is truncated")); }

Failure corrupt_data(std::string_view method_name) {
    return fail(texts::invalid("Corrupt " + std::string(method_name) + " data"));
}

}  // namespace orlix::zip
