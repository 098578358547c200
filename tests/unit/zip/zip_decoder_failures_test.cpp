// Each library decoder meets cut-off and corrupt data and ends in the reader's
// texts rather than waiting for input that never comes.
#include <gtest/gtest.h>

#include <functional>

#if ORLIX_ZIP_BZIP2
#include <bzlib.h>
#endif
#if ORLIX_ZIP_LZMA
#include <lzma.h>
#endif
#if ORLIX_ZIP_ZSTD
#include <zstd.h>
#endif

#include "unit/zip/zip_test_kit.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {
namespace {

using test::CraftedEntry;
using test::read_lone_entry;

// Compresses one payload with each library the build has, damages the result and checks which
// error the reader gives. Each row of the method list carries its Zip method number and a
// compressor; the decode helper wraps the chosen bytes in a single-entry archive and reads it
// back. LZMA goes another way: its entry header is put together by hand, so that each field can be
// wrong by itself. The payload is at least 50,000 bytes of varied lines.
const std::string payload = [] {
    std::string s;
    for (int i = 0; s.size() < 50000; ++i) s += "level " + std::to_string(i * 7919 % 4000) + " spawn\n";
    return s;
}();

// `name` is also pasted into the expected "Corrupt ... data" text, so it must match the reader's
// spelling. An empty `compress` must not be called: std::function would throw.
struct Method {
    const char* name;
    std::uint16_t number;
    std::uint16_t flags;
    std::function<std::string(const std::string&)> compress;  // empty when the build lacks it
};

std::vector<Method> methods() {
    std::vector<Method> all;
#if ORLIX_ZIP_BZIP2
    all.push_back({"bzip2", 12, 0, [](const std::string& data) {
                       // bzip2 asks for room for the input plus 1% plus 600 bytes: 50,000 bytes
                       // need 51,100.
                       std::string out(data.size() + data.size() / 100 + 600, '\0');
                       // Goes in as the capacity of the buffer and comes back as the compressed
                       // length, which the resize below relies on.
                       unsigned size = static_cast<unsigned>(out.size());
                       BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                                static_cast<unsigned>(data.size()), 9, 0, 0);
                       out.resize(size);
                       return out;
                   }});
#endif
#if ORLIX_ZIP_LZMA
    all.push_back({"XZ", 95, 0, [](const std::string& data) {
                       std::string out(lzma_stream_buffer_bound(data.size()), '\0');
                       // The write position: it starts at 0 and ends as the number of bytes
                       // written.
                       std::size_t size = 0;
                       lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                                               reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                               reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size());
                       out.resize(size);
                       return out;
                   }});
#endif
#if ORLIX_ZIP_ZSTD
    all.push_back({"Zstandard", 93, 0, [](const std::string& data) {
                       std::string out(ZSTD_compressBound(data.size()), '\0');
                       // The compressor runs first, with the full bound as its capacity; its
                       // return value, the compressed length, then trims the string.
                       out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
                       return out;
                   }});
#endif
    return all;
}

Result<std::string> decode(const Method& method, const std::string& data, std::uint64_t declared_size) {
    // Starting from an entry made for the payload keeps the fields not overwritten below in line
    // with the good data, even when `data` is damaged.
    auto entry = CraftedEntry::stored("a.bin", payload);
    entry.method = method.number;
    entry.flags = method.flags;
    entry.data = data;
    // Follows the data given, so a shortened stream still forms a consistent archive and its end
    // is met by the decoder.
    entry.compressed_size = data.size();
    entry.uncompressed_size = declared_size;
    return read_lone_entry(entry);
}

TEST(ZipDecoderFailures, CutOffAndCorruptStreams) {
    for (const auto& method : methods()) {
        const std::string good = method.compress(payload);
        // Shows first that the set-up works; otherwise the failures below could come from a bad
        // entry instead of the damage.
        ASSERT_TRUE(decode(method, good, payload.size())) << method.name << ": the uncut stream decodes";

        const std::string corrupt_text = std::string("invalid Zip archive: Corrupt ") + method.name + " data";
        struct Case {
            const char* what;
            std::string data;
            std::string text;
        };
        std::string flipped = good;
        // XOR with a non-zero value always changes the byte, so the stream surely differs from the
        // good one.
        flipped[flipped.size() / 2] ^= 0x55;
        flipped[flipped.size() / 2 + 1] ^= 0x55;
        for (const Case& c : {
                 Case{"cut in half", good.substr(0, good.size() / 2), "invalid Zip archive: Compressed data is truncated"},
                 Case{"no data", "", "invalid Zip archive: Compressed data is truncated"},
                 Case{"garbage", std::string(200, '\x5A'), corrupt_text},
             }) {
            auto data = decode(method, c.data, payload.size());
            ASSERT_FALSE(data) << method.name << ": " << c.what;
            EXPECT_EQ(data.error(), c.text) << method.name << ": " << c.what;
        }
        // Damage inside the stream: the library or the CRC-32 notices it.
        auto damaged = decode(method, flipped, payload.size());
        ASSERT_FALSE(damaged) << method.name;
        EXPECT_TRUE(damaged.error().rfind("invalid Zip archive: ", 0) == 0 || damaged.error() == "Invalid checksum")
            << method.name << ": " << damaged.error();
    }
}

#if ORLIX_ZIP_LZMA
// Lays out two version bytes, the properties size, the lc/lp/pb byte and the dictionary size, with
// numbers low byte first: size 5 becomes 05 00 and dictionary 1 << 16 becomes 00 00 01 00. Zero
// bytes follow in place of a real stream.
std::string lzma_entry_data(std::uint16_t properties_size, std::uint8_t lclppb, std::uint32_t dictionary) {
    std::string data = {'\x10', '\x02'};
    data += static_cast<char>(properties_size & 0xFF);
    data += static_cast<char>(properties_size >> 8);
    data += static_cast<char>(lclppb);
    for (int i = 0; i < 4; ++i) data += static_cast<char>((dictionary >> (8 * i)) & 0xFF);
    return data + std::string(64, '\0');
}

TEST(ZipDecoderFailures, LzmaHeaderIsCheckedBeforeAnyAllocation) {
    // Flag 2 is the bit that announces an end marker. No compressor is needed, since only decode()
    // uses this row.
    const Method lzma{"LZMA", 14, 2, {}};
    struct Case {
        const char* what;
        std::string data;
        std::uint64_t declared;
        const char* text;
    };
    // The lc/lp/pb byte is (pb * 5 + lp) * 9 + lc: 0x5D is 93, or lc 3, lp 0, pb 2, and the
    // largest legal value is 224, so 225 fails. The dictionary case declares almost 2 GiB, so even
    // a dictionary cut to the entry's size is too large. The last header stops inside its
    // properties size.
    for (const Case& c : {
             Case{"properties of the wrong size", lzma_entry_data(4, 0x5D, 1 << 16), 100,
                  "invalid Zip archive: Corrupt LZMA data"},
             Case{"impossible lc/lp/pb", lzma_entry_data(5, 225, 1 << 16), 100, "invalid Zip archive: Corrupt LZMA data"},
             Case{"4 GiB dictionary for a 2 GiB entry", lzma_entry_data(5, 0x5D, 0xFFFFFFFF), 0x7FFFFFFF,
                  "invalid Zip archive: LZMA dictionary is too large"},
             Case{"header cut off", std::string("\x10\x02\x05", 3), 100,
                  "invalid Zip archive: Compressed data is truncated"},
         }) {
        auto data = decode(lzma, c.data, c.declared);
        ASSERT_FALSE(data) << c.what;
        EXPECT_EQ(data.error(), c.text) << c.what;
    }
    // The same 4 GiB dictionary on a small entry is cut to the entry's size.
    auto small = decode(lzma, lzma_entry_data(5, 0x5D, 0xFFFFFFFF), 100);
    ASSERT_FALSE(small);
    // The zero bytes still fail to decode, so the test only rules out the dictionary error and
    // leaves the actual one open.
    EXPECT_NE(small.error(), "invalid Zip archive: LZMA dictionary is too large");
}
#endif

}  // namespace
}  // namespace orlix::zip
