// The ZIP reader against the fixture archives: listing, names, and the failure
// texts that callers show as they stand.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/temp_dir.hpp"
#include "unit/zip/zip_test_kit.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {
namespace {

using test::read_whole;
using test::zip_fixture;

// Runs ZipArchive over fixture files, crafted archives and in-memory copies, and compares
// listings, contents and error texts with literal expectations. ZipArchive::open returns a result
// that holds either the archive or an error text, so a test asserts it before dereferencing.
// names_of flattens the listing so that one comparison covers names, order and count, while
// read_whole joins the pieces that read_entry passes to its sink. Entries are addressed by their
// position in entries(), so the literal indexes in the tests depend on the order inside each
// fixture.
std::vector<std::string> names_of(const ZipArchive& archive) {
    std::vector<std::string> names;
    for (const auto& entry : archive.entries()) names.push_back(entry.name);
    return names;
}

TEST(ZipReader, ListsEntriesInCentralDirectoryOrder) {
    auto archive = ZipArchive::open(zip_fixture("stored.zip"));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(names_of(*archive), (std::vector<std::string>{"dir/", "dir/hello.txt", "empty.txt", "data.bin"}));
    const auto& entries = archive->entries();
    EXPECT_TRUE(entries[0].is_directory);
    EXPECT_FALSE(entries[1].is_directory);
    // Index 3 is data.bin, the last name in the list above; the other indexes follow the same
    // order.
    EXPECT_EQ(entries[3].uncompressed_size, 20000u);
    EXPECT_EQ(read_whole(*archive, 1).value(), "hello, orlix\n");
    EXPECT_EQ(read_whole(*archive, 2).value(), "");
    EXPECT_EQ(read_whole(*archive, 0).value(), "") << "a directory entry reads as empty";
}

// The expected names are UTF-8 in both places, \xC3\xBC for u-umlaut and \xC2\xA3 for the pound
// sign. The two entries must come out as the same text, however each one is stored.
TEST(ZipReader, NamesAreCodePage437UnlessFlaggedUtf8) {
    auto archive = ZipArchive::open(zip_fixture("names.zip"));
    ASSERT_TRUE(archive) << archive.error();
    // 0x81 and 0x9C are u-umlaut and the pound sign in code page 437.
    EXPECT_EQ(names_of(*archive), (std::vector<std::string>{"m\xC3\xBCsli \xC2\xA3.txt", "m\xC3\xBCsli \xC2\xA3.txt"}));
}

TEST(ZipReader, UnicodePathFieldCountsOnlyWhileItMatchesTheName) {
    using test::ArchiveWriter;
    using test::CraftedEntry;
    const std::string raw_name = "caf\x82.txt";  // 0x82 is e-acute in code page 437
    // Builds an Info-ZIP Unicode Path extra field: id, payload length, version byte, CRC-32 of the
    // header's raw name, then the UTF-8 name. The CRC is a parameter so that a field can be made
    // for a name other than the one it is attached to.
    const auto unicode_field = [&](std::uint32_t name_crc) {
        ArchiveWriter w;
        std::string field;
        const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC.txt";
        w.put16(field, 0x7075);
        // The length leaves out the four bytes of id and length. It counts the version byte, the
        // four CRC bytes and the name: 5 + 13 = 18 here.
        w.put16(field, static_cast<std::uint32_t>(5 + utf8.size()));
        field += '\x01';
        w.put32(field, name_crc);
        return field + utf8;
    };
    auto current = CraftedEntry::stored(raw_name, "x");
    current.central_extra = unicode_field(test::crc_of(raw_name));
    // The header name gains a "2" but the CRC still covers the name without it, so the field no
    // longer matches. The reader must then fall back to the raw name in code page 437, which is
    // why the euro sign is missing from the second expected name.
    auto stale = CraftedEntry::stored(raw_name + "2", "x");
    stale.central_extra = unicode_field(test::crc_of(raw_name));  // written for another name

    orlix::test::TempDir dir;
    orlix::test::write_file(dir / "unicode.zip", ArchiveWriter().build({current, stale}));
    auto archive = ZipArchive::open(dir / "unicode.zip");
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(names_of(*archive), (std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC.txt", "caf\xC3\xA9.txt2"}));
}

TEST(ZipReader, TraversalNamesAreReportedAsStored) {
    // Judging names is the extractor's work; the reader must not rewrite them.
    auto archive = ZipArchive::open(zip_fixture("traversal.zip"));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(names_of(*archive), (std::vector<std::string>{"first.txt", "../x.txt", "a..b.txt", "/x.txt", "\\x.txt",
                                                            "C:x.txt", "last.txt"}));
}

TEST(ZipReader, ArchiveShapes) {
    struct Case {
        const char* fixture;
        std::size_t entries;
    };
    for (const Case c : {Case{"empty.zip", 0}, Case{"comment.zip", 1}, Case{"zip64.zip", 3},
                         Case{"data_descriptor.zip", 2}}) {
        auto archive = ZipArchive::open(zip_fixture(c.fixture));
        ASSERT_TRUE(archive) << c.fixture << ": " << archive.error();
        // This has to stop the test on a mismatch, because the loop below indexes entries() up to
        // c.entries. For empty.zip the loop does not run, and opening with no entries is the whole
        // check.
        ASSERT_EQ(archive->entries().size(), c.entries) << c.fixture;
        for (std::size_t i = 0; i < c.entries; ++i) {
            auto data = read_whole(*archive, i);
            ASSERT_TRUE(data) << c.fixture << " entry " << i << ": " << data.error();
            // Compares a CRC computed here from the delivered bytes with the one the listing
            // reports, so the listing and the data are checked against each other.
            EXPECT_EQ(test::crc_of(*data), archive->entries()[i].crc32);
        }
    }
}

// In ZIP64 a 32-bit field filled with 0xFFFFFFFF means that the real value is in the extra field.
// A reader that ignored the extra field would report 4294967295 here instead of 20000.
TEST(ZipReader, Zip64ExtraFieldsReplaceSaturatedSizes) {
    auto archive = ZipArchive::open(zip_fixture("zip64.zip"));
    ASSERT_TRUE(archive) << archive.error();
    const auto& entry = archive->entries()[1];
    EXPECT_EQ(entry.name, "data/a.pak");
    EXPECT_EQ(entry.uncompressed_size, 20000u);
    EXPECT_EQ(entry.compressed_size, 4748u);
    // Entry 1 has another entry before it, so its local header cannot be at offset 0.
    EXPECT_GT(entry.local_header_offset, 0u);
}

TEST(ZipReader, EntryFailureTexts) {
    struct Case {
        const char* fixture;
        std::size_t entry;
        const char* text;
    };
    for (const Case c : {
             Case{"encrypted.zip", 0, "unsupported Zip archive: Password required to decrypt file"},
             Case{"method98.zip", 0, "unsupported Zip archive: Compression method not supported"},
             Case{"bad_crc.zip", 1, "Invalid checksum"},
         }) {
        // Opening must succeed for these archives; the failure belongs to the single entry and
        // appears when that entry is read.
        auto archive = ZipArchive::open(zip_fixture(c.fixture));
        ASSERT_TRUE(archive) << c.fixture << ": " << archive.error();
        auto data = read_whole(*archive, c.entry);
        ASSERT_FALSE(data) << c.fixture;
        EXPECT_EQ(data.error(), c.text) << c.fixture;
    }
}

TEST(ZipReader, CheckReadableFailsBeforeAnyDataIsRead) {
    // Encryption and the compression method are both recorded in the headers, so these entries can
    // be refused without touching their data.
    for (const char* fixture : {"encrypted.zip", "method98.zip"}) {
        auto archive = ZipArchive::open(zip_fixture(fixture));
        ASSERT_TRUE(archive) << fixture;
        EXPECT_FALSE(archive->check_readable(0)) << fixture;
    }
    auto archive = ZipArchive::open(zip_fixture("bad_crc.zip"));
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->check_readable(1)) << "the CRC is known only after reading";
}

TEST(ZipReader, BadCrcStillDeliversTheDataFirst) {
    auto archive = ZipArchive::open(zip_fixture("bad_crc.zip"));
    ASSERT_TRUE(archive);
    std::size_t delivered = 0;
    // Adding up the piece sizes keeps the test independent of how the reader splits the data. The
    // checksum verdict comes after the last piece, so a caller must not rely on what its sink
    // received until read_entry has returned success.
    auto read = archive->read_entry(1, [&](std::span<const std::uint8_t> piece) -> Status {
        delivered += piece.size();
        return {};
    });
    EXPECT_EQ(read.error(), "Invalid checksum");
    EXPECT_EQ(delivered, 20000u);
}

TEST(ZipReader, OpenFailures) {
    orlix::test::TempDir dir;
    EXPECT_EQ(ZipArchive::open(dir / "missing.zip").error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(ZipArchive::open(dir.path())) << "a directory is no archive";

    // These 45 bytes could hold the 22-byte end record but have no signature for one, while
    // zero.zip is too short to hold it. Both must give the same text.
    orlix::test::write_file(dir / "text.zip", "this is not an archive at all, only some text");
    EXPECT_EQ(ZipArchive::open(dir / "text.zip").error(), "invalid Zip archive: Could not find central directory end");
    orlix::test::write_file(dir / "zero.zip", "");
    EXPECT_EQ(ZipArchive::open(dir / "zero.zip").error(), "invalid Zip archive: Could not find central directory end");
}

// An archive held in memory reads as its file does: every fixture, each
// entry's data or failure text, and a truncated copy fails as the file would.
TEST(ZipReader, ArchiveInMemoryReadsAsItsFile) {
    for (const char* name : {"stored.zip", "deflate.zip", "zip64.zip", "bad_crc.zip", "data_descriptor.zip", "lzma.zip"}) {
        SCOPED_TRACE(name);
        std::ifstream in(zip_fixture(name), std::ios::binary);
        // The extra parentheses around the first iterator keep this line from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto from_file = ZipArchive::open(zip_fixture(name));
        auto in_memory = ZipArchive::open(std::make_unique<std::stringbuf>(bytes, std::ios::in));
        ASSERT_TRUE(from_file) << from_file.error();
        ASSERT_TRUE(in_memory) << in_memory.error();
        // Equal listings also make index i valid for both archives in the loop below.
        ASSERT_EQ(names_of(*in_memory), names_of(*from_file));
        for (std::size_t i = 0; i < from_file->entries().size(); ++i) {
            const auto expected = read_whole(*from_file, i);
            const auto got = read_whole(*in_memory, i);
            ASSERT_EQ(got.ok(), expected.ok()) << i;
            // Success already agrees at this point, so this compares data with data or error text
            // with error text.
            EXPECT_EQ(got ? *got : got.error(), expected ? *expected : expected.error()) << i;
        }
        // The end record closes an archive, so dropping one byte leaves that record incomplete.
        const auto cut = ZipArchive::open(std::make_unique<std::stringbuf>(bytes.substr(0, bytes.size() - 1), std::ios::in));
        EXPECT_FALSE(cut) << "an archive without its last byte";
    }
}

TEST(ZipReader, SinkFailureEndsTheReadWithItsText) {
    auto archive = ZipArchive::open(zip_fixture("deflate.zip"));
    ASSERT_TRUE(archive);
    int calls = 0;
    auto read = archive->read_entry(1, [&](std::span<const std::uint8_t>) -> Status {
        ++calls;
        return fail("No space left on device (os error 28)");
    });
    // The sink's own text must come back unchanged, with no prefix, and the sink must not be
    // called again after it has failed.
    EXPECT_EQ(read.error(), "No space left on device (os error 28)");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orlix::zip
