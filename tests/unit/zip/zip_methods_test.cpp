// Every compression method decodes byte-exact. The expected sizes and CRC-32s
// were computed from the original data when the fixtures were made, so they do
// not depend on the reader's own check.
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "unit/zip/zip_test_kit.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {
namespace {

using test::crc_of;
using test::read_whole;
using test::zip_fixture;

struct Expected {
    const char* name;
    std::size_t size;
    std::uint32_t crc;
};

// Both data sets appear in every method's archive: 20,000 bytes that fill
// several buffers, and 84,000 bytes with repeats from beyond 32 KiB back.
constexpr Expected small_file{"data/a.pak", 20000, 0xe4e664b8};
constexpr Expected big_file{"big.bin", 84000, 0x9d2ceeef};

struct MethodCase {
    const char* fixture;
    std::uint16_t method;
    bool built;  // the build may leave a method out (the Windows build keeps stored and deflate)
    std::vector<Expected> files;
};

std::vector<MethodCase> method_cases() {
    return {
        {"stored.zip", 0, true, {{"data.bin", 20000, 0xe4e664b8}, {"dir/hello.txt", 13, 0xd3ab188c}}},
        {"deflate.zip", 8, true, {small_file, big_file, {"empty.txt", 0, 0}}},
        {"deflate64.zip", 9, ORLIX_ZIP_DEFLATE64, {{"a.pak", 20000, 0xe4e664b8}, big_file}},
        {"bzip2.zip", 12, ORLIX_ZIP_BZIP2, {small_file, big_file}},
        {"lzma.zip", 14, ORLIX_ZIP_LZMA, {small_file, big_file}},
        {"zstd.zip", 93, ORLIX_ZIP_ZSTD, {small_file, big_file}},
        {"xz.zip", 95, ORLIX_ZIP_LZMA, {small_file, big_file}},
    };
}

TEST(ZipMethods, EveryMethodDecodesByteExact) {
    for (const auto& c : method_cases()) {
        auto archive = ZipArchive::open(zip_fixture(c.fixture));
        ASSERT_TRUE(archive) << c.fixture << ": " << archive.error();
        for (const auto& expected : c.files) {
            const auto& entries = archive->entries();
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const EntryInfo& e) { return e.name == expected.name; });
            ASSERT_NE(it, entries.end()) << c.fixture << ": " << expected.name;
            EXPECT_EQ(it->method, c.method) << c.fixture;
            auto data = read_whole(*archive, static_cast<std::size_t>(it - entries.begin()));
            if (!c.built) {
                EXPECT_EQ(data.error(), "unsupported Zip archive: Compression method not supported") << c.fixture;
                continue;
            }
            ASSERT_TRUE(data) << c.fixture << ": " << expected.name << ": " << data.error();
            EXPECT_EQ(data->size(), expected.size) << c.fixture << ": " << expected.name;
            EXPECT_EQ(crc_of(*data), expected.crc) << c.fixture << ": " << expected.name;
        }
    }
}

TEST(ZipMethods, DataArrivesInPiecesOfAtMost8KiB) {
    for (const auto& c : method_cases()) {
        if (!c.built) continue;
        auto archive = ZipArchive::open(zip_fixture(c.fixture));
        ASSERT_TRUE(archive) << c.fixture;
        for (std::size_t i = 0; i < archive->entries().size(); ++i) {
            std::size_t largest = 0;
            std::size_t pieces = 0;
            auto read = archive->read_entry(i, [&](std::span<const std::uint8_t> piece) -> Status {
                largest = std::max(largest, piece.size());
                ++pieces;
                return {};
            });
            ASSERT_TRUE(read) << c.fixture << " entry " << i << ": " << read.error();
            EXPECT_LE(largest, 8192u) << c.fixture << " entry " << i;
            if (archive->entries()[i].uncompressed_size > 8192) {
                EXPECT_GT(pieces, 1u);
            }
        }
    }
}

TEST(ZipMethods, DeflatedMatchesStoredCopy) {
    auto stored = ZipArchive::open(zip_fixture("stored.zip"));
    auto deflated = ZipArchive::open(zip_fixture("deflate.zip"));
    ASSERT_TRUE(stored && deflated);
    EXPECT_EQ(read_whole(*stored, 3).value(), read_whole(*deflated, 1).value());
}

TEST(ZipMethods, LzmaWithoutEndMarkerFlagEndsByItsSize) {
    if (!ORLIX_ZIP_LZMA) GTEST_SKIP() << "this build has no LZMA decoder";
    // The same archive with the end-marker flag cleared: the decoder must stop
    // at the declared size instead of waiting for a marker.
    std::string bytes = orlix::test::read_file(zip_fixture("lzma.zip"));
    for (std::size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4) bytes[at + 8] &= ~2;
    for (std::size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4) bytes[at + 6] &= ~2;
    orlix::test::TempDir dir;
    orlix::test::write_file(dir / "lzma.zip", bytes);
    auto archive = ZipArchive::open(dir / "lzma.zip");
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->entries()[1].flags & 2, 0);
    auto data = read_whole(*archive, 1);
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(crc_of(*data), big_file.crc);
}

}  // namespace
}  // namespace orlix::zip
