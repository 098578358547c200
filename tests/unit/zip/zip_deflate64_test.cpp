// Deflate64's own codes, which the 7-Zip fixture may not exercise: length code
// 285 with 16 extra bits, distance codes 30 and 31 reaching up to 64 KiB back,
// and the failures of a hand-made stream.
#include <gtest/gtest.h>

#include "unit/zip/zip_test_kit.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {
namespace {

using test::CraftedEntry;
using test::crc_of;
using test::read_lone_entry;

// Writes a deflate bit stream: fields least significant bit first, Huffman
// codes most significant bit first, as the format packs them.
class BitWriter {
public:
    // A count of 0 writes nothing, which symbols without extra bits rely on.
    void bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void code(std::uint32_t value, unsigned length) {
        // Counts down with the test before the decrement, because an unsigned index cannot go
        // below 0. Distance symbol 13 comes out as 0, 1, 1, 0, 1.
        for (unsigned i = length; i-- > 0;) bit((value >> i) & 1);
    }
    // Stored blocks need this: their length field starts on a byte boundary. On a boundary
    // already, it adds nothing.
    void align() {
        while (m_used != 0) bit(0);
    }
    void byte(std::uint8_t value) { bits(value, 8); }
    // Pads the last byte and moves the buffer out, so it has to be the last call on a writer.
    std::string take() {
        align();
        return std::move(m_out);
    }

    // Fixed-code symbols.
    void literal(std::uint8_t value) { value < 144 ? code(0x30 + value, 8) : code(0x190 + value - 144, 9); }
    // In the fixed code, symbols 256 to 279 take 7 bits counting from 0, and 280 to 287 take 8
    // bits from 0xC0. The end-of-block symbol 256 is seven zero bits; 285 is 0xC5.
    void length_symbol(unsigned symbol) {
        symbol < 280 ? code(symbol - 256, 7) : code(0xC0 + symbol - 280, 8);
    }
    // Fixed distance codes are plain 5-bit numbers, so 30 and 31, which ordinary deflate never
    // uses, can be written as well.
    void distance_symbol(unsigned symbol) { code(symbol, 5); }

private:
    void bit(unsigned b) {
        // Position 0 means that no byte is partly filled, so a new one is added before the bit
        // goes in.
        if (m_used == 0) m_out += '\0';
        m_out.back() = static_cast<char>(m_out.back() | (b << m_used));
        m_used = (m_used + 1) % 8;
    }
    std::string m_out;
    unsigned m_used = 0;
};

// 131 * i alone would repeat every 256 bytes. The i / 251 term shifts it: s[0] is 0 but s[256] is
// 1, so a distance wrong by 256 shows up in the copy.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

// Stored blocks with `prefix`, then a fixed block that copies `length` bytes
// from `distance` back with the given length and distance codes.
std::string stream_with_copy(const std::string& prefix, unsigned length_symbol, std::uint32_t length_extra,
                             unsigned length_extra_bits, unsigned distance_symbol, std::uint32_t distance_extra,
                             unsigned distance_extra_bits) {
    BitWriter w;
    // A stored block has a 16-bit length, so 70,000 bytes are split into 65,535 and 4,465.
    for (std::size_t at = 0; at < prefix.size(); at += 65535) {
        const std::string piece = prefix.substr(at, 65535);
        w.bits(0, 1);  // not last
        w.bits(0, 2);  // stored
        w.align();
        w.bits(static_cast<std::uint32_t>(piece.size()), 16);
        // The length again with its bits inverted, as the format demands: 100 is 0x0064, followed
        // by 0xFF9B.
        w.bits(static_cast<std::uint32_t>(piece.size()) ^ 0xFFFF, 16);
        for (const char c : piece) w.byte(static_cast<std::uint8_t>(c));
    }
    w.bits(1, 1);  // last
    w.bits(1, 2);  // fixed codes
    w.length_symbol(length_symbol);
    w.bits(length_extra, length_extra_bits);
    w.distance_symbol(distance_symbol);
    w.bits(distance_extra, distance_extra_bits);
    w.length_symbol(256);
    return w.take();
}

Result<std::string> decode(const std::string& stream, const std::string& expected) {
    // Made from the expected output, so the declared size describes the decoded data; only the
    // method, the bytes and the compressed size are replaced.
    auto entry = CraftedEntry::stored("a.bin", expected);
    entry.method = 9;
    entry.data = stream;
    entry.compressed_size = stream.size();
    return read_lone_entry(entry);
}

TEST(ZipDeflate64, LengthCode285CarriesSixteenExtraBits) {
    if (!ORLIX_ZIP_DEFLATE64) GTEST_SKIP() << "this build has no deflate64 decoder";
    const std::string prefix = pattern(100);
    // 3 + 40000 bytes from distance 100 (code 13: 97 + 5 extra bits = 3).
    std::string expected = prefix;
    // The string grows with each step, so size() - 100 stays 100 back. The copy is longer than its
    // distance and soon reads bytes it has just written, as the decoder must too.
    for (std::size_t i = 0; i < 40003; ++i) expected += expected[expected.size() - 100];
    auto data = decode(stream_with_copy(prefix, 285, 40000, 16, 13, 3, 5), expected);
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(data->size(), expected.size());
    EXPECT_EQ(*data, expected);
}

TEST(ZipDeflate64, DistanceCodes30And31ReachUpTo64KiB) {
    if (!ORLIX_ZIP_DEFLATE64) GTEST_SKIP() << "this build has no deflate64 decoder";
    struct Case {
        unsigned symbol;
        std::uint32_t extra;
        std::uint32_t distance;
    };
    // Code 30 starts at 32769 and code 31 at 49153, each with 14 extra bits: 32769 + 7231 = 40000
    // and 49153 + 16383 = 65536. Both ends of code 31 are covered.
    for (const Case c : {Case{30, 0, 32769}, Case{30, 7231, 40000}, Case{31, 0, 49153}, Case{31, 16383, 65536}}) {
        // Longer than 65536, so even the farthest copy starts inside data already written.
        const std::string prefix = pattern(70000);
        std::string expected = prefix;
        // Length code 284 with 5 extra bits of 31: 258 bytes.
        for (std::size_t i = 0; i < 258; ++i) expected += expected[expected.size() - c.distance];
        auto data = decode(stream_with_copy(prefix, 284, 31, 5, c.symbol, c.extra, 14), expected);
        ASSERT_TRUE(data) << "distance " << c.distance << ": " << data.error();
        EXPECT_EQ(crc_of(*data), crc_of(expected)) << "distance " << c.distance;
    }
}

TEST(ZipDeflate64, BrokenStreams) {
    if (!ORLIX_ZIP_DEFLATE64) GTEST_SKIP() << "this build has no deflate64 decoder";
    const std::string prefix = pattern(100);
    std::string expected = prefix + std::string(300, 'x');
    struct Case {
        const char* what;
        std::string stream;
        const char* text;
    };
    std::string cut = stream_with_copy(prefix, 285, 40000, 16, 13, 3, 5);
    // The fixed block takes 44 bits, or 6 bytes. With 3 left, the stream ends after 13 of the 16
    // extra length bits.
    cut.resize(cut.size() - 3);
    BitWriter reserved;
    reserved.bits(1, 1);
    // Block type 3 is reserved in the format.
    reserved.bits(3, 2);
    BitWriter bad_stored;
    bad_stored.bits(1, 1);
    bad_stored.bits(0, 2);
    bad_stored.align();
    bad_stored.bits(10, 16);
    // The complement of 10 would be 0xFFF5; repeating 10 breaks the pair.
    bad_stored.bits(10, 16);
    // In the first case distance code 29 reaches 24577 bytes back, although only 100 bytes have
    // been written.
    for (const Case& c : {
             Case{"distance before the start", stream_with_copy(prefix, 257, 0, 0, 29, 0, 13),
                  "invalid Zip archive: Corrupt deflate64 data"},
             Case{"stream cut short", cut, "invalid Zip archive: Compressed data is truncated"},
             Case{"reserved block type", reserved.take(), "invalid Zip archive: Corrupt deflate64 data"},
             Case{"stored length without its complement", bad_stored.take(),
                  "invalid Zip archive: Corrupt deflate64 data"},
             Case{"no data at all", "", "invalid Zip archive: Compressed data is truncated"},
         }) {
        auto data = decode(c.stream, expected);
        ASSERT_FALSE(data) << c.what;
        EXPECT_EQ(data.error(), c.text) << c.what;
    }
}

}  // namespace
}  // namespace orlix::zip
