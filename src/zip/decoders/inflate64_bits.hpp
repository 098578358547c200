#pragma once
// The bit reader of the deflate64 decoder: least significant bit first, fed
// from the entry's compressed input a buffer at a time. Past the end of the
// input it supplies zero bits and remembers that it did, so the decoder checks
// one flag per symbol instead of a result per bit; consuming any of those
// zero bits marks the stream truncated.

#include <cstdint>
#include <optional>

#include "zip/decoder.hpp"

namespace orlix::zip::inflate64 {

class BitReader {
public:
    explicit BitReader(CompressedInput& input) : m_input(input) {}

    // At least 57 bits are available to peek after this.
    void refill() {
        while (m_count <= 56) {
            if (m_pos == m_chunk.size() && !fetch()) {
                m_count += 8;
                m_padding += 8;
                continue;
            }
            m_bits |= static_cast<std::uint64_t>(m_chunk[m_pos++]) << m_count;
            m_count += 8;
        }
    }

    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(m_bits & ((1ull << n) - 1)); }

    void consume(unsigned n) {
        if (n > m_count - m_padding) m_truncated = true;
        m_bits >>= n;
        m_count -= n;
        if (m_padding > m_count) m_padding = m_count;
    }

    std::uint32_t take(unsigned n) {
        if (m_count < n) refill();
        const std::uint32_t value = peek(n);
        consume(n);
        return value;
    }

    void align_to_byte() { consume(m_count % 8); }

    // Bytes of a stored block: first those still held as bits, then straight
    // from the input buffer.
    std::span<const std::uint8_t> take_bytes(std::size_t most, std::uint8_t* scratch) {
        if (m_count >= 8) {
            std::size_t n = 0;
            while (n < most && m_count >= 8) scratch[n++] = static_cast<std::uint8_t>(take(8));
            return {scratch, n};
        }
        if (m_pos == m_chunk.size() && !fetch()) {
            m_truncated = true;
            return {};
        }
        const std::size_t n = std::min(most, m_chunk.size() - m_pos);
        const auto piece = m_chunk.subspan(m_pos, n);
        m_pos += n;
        return piece;
    }

    bool failed() const { return m_truncated || m_read_failure.has_value(); }

    // Why the reader failed: the input's own failure, or truncated data.
    Failure failure() const { return m_read_failure ? *m_read_failure : truncated_data(); }

private:
    bool fetch() {
        if (m_read_failure) return false;
        auto next = m_input.next();
        if (!next) {
            m_read_failure = next.failure();
            return false;
        }
        m_chunk = *next;
        m_pos = 0;
        return !m_chunk.empty();
    }

    CompressedInput& m_input;
    std::span<const std::uint8_t> m_chunk;
    std::size_t m_pos = 0;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;    // bits held in m_bits
    unsigned m_padding = 0;  // of those, the zero bits supplied past the end (always the top ones)
    bool m_truncated = false;
    std::optional<Failure> m_read_failure;
};

}  // namespace orlix::zip::inflate64
