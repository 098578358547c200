/*
 * Inflates a deflate64 stream block by block while keeping only the last 64 KiB of output. The
 * main loop reads each block header and passes the same bit reader and window to the block
 * routines, so bit position and history carry over between blocks. Huffman blocks first fill the
 * shared code tables, then turn symbols into literal bytes or copies from the window. The bit
 * reader returns a value even when input has run out, so the routines must test its flag
 * themselves.
 */
#include <algorithm>
#include <array>
#include <memory>

#include "zip/decoders/decoders.hpp"
#include "zip/decoders/inflate64_bits.hpp"
#include "zip/decoders/inflate64_huffman.hpp"

// Deflate64 ("enhanced deflate") is deflate with a 64 KiB window, length code
// 285 meaning 3 plus 16 extra bits, and distance codes 30 and 31 in use. No
// packaged library decodes it, so this is our own streaming inflater.
namespace orlix::zip {
namespace {

using inflate64::BitReader;
using inflate64::HuffmanTable;

constexpr std::size_t window_size = 64 * 1024;
static_assert(window_size % output_chunk_size == 0, "output pieces must never wrap the window");

// Indexed by symbol - 257. Symbol 266 gives index 9, base 13 with 1 extra bit, so a length of 13
// or 14. The last entry reaches 3 + 65,535 = 65,538.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last entry reaches 49,153 + 16,383 = 65,536, exactly the window size, so no distance can ask
// for more history than is kept.
constexpr std::array<std::uint32_t, 32> distance_base = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int end_of_block = 256;

Failure corrupt() { return corrupt_data("deflate64"); }

// The last 64 KiB of output. Bytes go to the sink each time an 8 KiB piece of
// the window fills, so a piece never wraps and the sink sees them in order.
class Window {
public:
    explicit Window(const DataSink& sink) : m_bytes(std::make_unique<std::uint8_t[]>(window_size)), m_sink(sink) {}

    // The flush at a piece boundary also returns m_pos to 0 at the window's end, which keeps the
    // next write in bounds.
    Status put(std::uint8_t byte) {
        m_bytes[m_pos++] = byte;
        ++m_total;
        return m_pos % output_chunk_size == 0 ? flush() : Status{};
    }

    Status copy(std::uint32_t distance, std::uint32_t length) {
        // Refuses a reference to before the first byte produced. m_total is used because m_pos
        // starts again at 0 with each turn of the window.
        if (distance > m_total) return corrupt();
        while (length > 0) {
            // Each pass stops at the next piece boundary. With m_pos at 8,190, a length of 10 is
            // copied as 2 bytes, a flush, then 8 bytes.
            const std::size_t room = output_chunk_size - m_pos % output_chunk_size;
            const std::size_t n = std::min<std::size_t>(length, room);
            // Adding window_size first keeps the unsigned subtraction from going below zero: m_pos
            // 10 and distance 20 give 65,526.
            std::size_t from = (m_pos + window_size - distance) % window_size;
            // Source and target may overlap, so bytes are copied singly and in order. Distance 1
            // repeats the last byte, each copy reading the one just written.
            for (std::size_t i = 0; i < n; ++i) {
                m_bytes[m_pos + i] = m_bytes[from];
                from = (from + 1) % window_size;
            }
            m_pos += n;
            m_total += n;
            length -= static_cast<std::uint32_t>(n);
            if (m_pos % output_chunk_size == 0)
                if (auto flushed = flush(); !flushed) return flushed;
        }
        return {};
    }

    // The range is saved before the positions change, since both return to 0 at the window's end.
    // The bytes themselves stay in place as history for later copies.
    Status flush() {
        const std::size_t start = m_flushed;
        const std::size_t end = m_pos;
        m_flushed = m_pos;
        if (m_pos == window_size) m_pos = m_flushed = 0;
        if (end == start) return {};
        return m_sink(std::span<const std::uint8_t>(m_bytes.get() + start, end - start));
    }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    const DataSink& m_sink;
    std::size_t m_pos = 0;      // next write, within the window
    std::size_t m_flushed = 0;  // start of what the sink has not had
    std::uint64_t m_total = 0;  // bytes produced so far
};

struct BlockCodes {
    HuffmanTable literals;
    HuffmanTable distances;
};

// Symbols 286 and 287 get lengths only because the fixed code counts them; huffman_block rejects
// them when met.
bool fixed_codes(BlockCodes& codes) {
    std::array<std::uint8_t, 288> literal_lengths{};
    std::fill(literal_lengths.begin(), literal_lengths.begin() + 144, 8);
    std::fill(literal_lengths.begin() + 144, literal_lengths.begin() + 256, 9);
    std::fill(literal_lengths.begin() + 256, literal_lengths.begin() + 280, 7);
    std::fill(literal_lengths.begin() + 280, literal_lengths.end(), 8);
    std::array<std::uint8_t, 32> distance_lengths;
    distance_lengths.fill(5);
    return codes.literals.build(literal_lengths) && codes.distances.build(distance_lengths);
}

// Works in two stages: a small code is read first, then the literal and distance lengths that are
// written with it.
Status dynamic_codes(BitReader& bits, BlockCodes& codes) {
    const unsigned literal_count = bits.take(5) + 257;
    const unsigned distance_count = bits.take(5) + 1;
    const unsigned code_length_count = bits.take(4) + 4;

    // Lengths that are not sent stay 0, meaning unused. With the minimum count of 4, only symbols
    // 16, 17, 18 and 0 can have a code.
    std::array<std::uint8_t, 19> code_length_lengths{};
    for (unsigned i = 0; i < code_length_count; ++i) code_length_lengths[code_length_order[i]] = bits.take(3);
    if (bits.failed()) return bits.failure();
    HuffmanTable code_lengths;
    if (!code_lengths.build(code_length_lengths)) return corrupt();

    // Holds the largest counts, 31 + 257 and 31 + 1. Both sets share one array because a repeat
    // may run from the literal lengths into the distance lengths.
    std::array<std::uint8_t, 288 + 32> lengths{};
    const unsigned total = literal_count + distance_count;
    for (unsigned i = 0; i < total;) {
        const int symbol = code_lengths.decode(bits);
        if (bits.failed()) return bits.failure();
        if (symbol < 0) return corrupt();
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (symbol == 16) {
            // Symbol 16 repeats the previous length, so it cannot come first.
            if (i == 0) return corrupt();
            repeated = lengths[i - 1];
            times = 3 + bits.take(2);
        } else if (symbol == 17) {
            times = 3 + bits.take(3);
        } else {
            times = 11 + bits.take(7);
        }
        // Keeps the fill inside the announced total: with total 258 and i at 250, a run of 11
        // exceeds the 8 places left.
        if (times > total - i) return corrupt();
        std::fill_n(lengths.begin() + i, times, repeated);
        i += times;
    }
    // Without a code for this symbol the block could not end normally.
    if (lengths[end_of_block] == 0) return corrupt();
    const auto all = std::span<const std::uint8_t>(lengths);
    // Distance lengths that are all zero still build, so a block of literals alone decodes; a
    // match in such a block fails as an unknown code.
    if (!codes.literals.build(all.first(literal_count)) || !codes.distances.build(all.subspan(literal_count, distance_count)))
        return corrupt();
    return {};
}

Status huffman_block(BitReader& bits, const BlockCodes& codes, Window& window) {
    for (;;) {
        const int symbol = codes.literals.decode(bits);
        if (bits.failed()) return bits.failure();
        if (symbol < 0) return corrupt();
        if (symbol < 256) {
            if (auto put = window.put(static_cast<std::uint8_t>(symbol)); !put) return put;
            continue;
        }
        if (symbol == end_of_block) return {};
        const unsigned length_code = static_cast<unsigned>(symbol) - 257;
        if (length_code >= length_base.size()) return corrupt();
        const std::uint32_t length = length_base[length_code] + bits.take(length_extra[length_code]);
        // The length's extra bits come before the distance code in the stream. If they were
        // missing, the test after this call catches it.
        const int distance_code = codes.distances.decode(bits);
        if (bits.failed()) return bits.failure();
        if (distance_code < 0) return corrupt();
        const std::uint32_t distance = distance_base[distance_code] + bits.take(distance_extra[distance_code]);
        if (bits.failed()) return bits.failure();
        if (auto copied = window.copy(distance, length); !copied) return copied;
    }
}

// The length is followed by its bitwise complement as a check: length 5 must come with 0xFFFA.
Status stored_block(BitReader& bits, Window& window) {
    bits.align_to_byte();
    const std::uint32_t length = bits.take(16);
    const std::uint32_t complement = bits.take(16);
    if (bits.failed()) return bits.failure();
    if ((length ^ 0xFFFF) != complement) return corrupt();
    // Eight bytes are enough, since the reader holds at most 64 bits and uses scratch only for
    // those. Later pieces view the input buffer directly.
    std::array<std::uint8_t, 8> scratch;
    for (std::uint32_t left = length; left > 0;) {
        const auto piece = bits.take_bytes(left, scratch.data());
        if (bits.failed()) return bits.failure();
        for (const std::uint8_t byte : piece)
            if (auto put = window.put(byte); !put) return put;
        left -= static_cast<std::uint32_t>(piece.size());
    }
    return {};
}

}  // namespace

Status decode_deflate64(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    BitReader bits(input);
    Window window(output);
    auto codes = std::make_unique<BlockCodes>();
    for (bool last = false; !last;) {
        last = bits.take(1) == 1;
        const std::uint32_t type = bits.take(2);
        if (bits.failed()) return bits.failure();
        Status block;
        if (type == 0) {
            block = stored_block(bits, window);
        } else if (type == 1) {
            block = fixed_codes(*codes) ? huffman_block(bits, *codes, window) : corrupt();
        } else if (type == 2) {
            block = dynamic_codes(bits, *codes);
            if (block) block = huffman_block(bits, *codes, window);
        } else {
            return corrupt();
        }
        if (!block) return block;
    }
    // Sends what follows the last full piece: for 10,000 bytes of output, the final 1,808.
    return window.flush();
}

}  // namespace orlix::zip
