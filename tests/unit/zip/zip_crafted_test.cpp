// Hostile archives: every lie about offsets, sizes or streams ends in one of
// the reader's failure texts, with no more output than the entry declared.
#include <gtest/gtest.h>

#include <functional>

#include "support/temp_dir.hpp"
#include "unit/zip/zip_test_kit.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {
namespace {

using test::ArchiveWriter;
using test::CraftedEntry;

// Builds small archives in memory, each with one false field or damaged stream, and compares the
// reader's error text with the expected one. A table pairs each maker function with its text; one
// loop builds the bytes, writes them to a temporary file, opens it and reads the entries in turn.
// The result carries the text together with the number of bytes handed out, which the last two
// tests also check. This payload is the shared content: at least 20,000 bytes of numbered lines,
// the same on every run.
const std::string payload = [] {
    std::string s;
    for (int i = 0; s.size() < 20000; ++i) s += "entry line " + std::to_string(i * 7919 % 1000) + "\n";
    return s;
}();

struct Outcome {
    std::string text;         // empty: success
    // Also counts what arrived before a failure, so a test can limit the output of an entry that
    // is refused midway.
    std::uint64_t delivered;  // bytes the sink received
};

// Opens the archive and reads every entry; stops at the first failure.
Outcome open_and_read(const std::string& bytes) {
    // Declared before the archive, so it is destroyed after it: the directory object outlives the
    // reader that opened a file in it.
    orlix::test::TempDir dir;
    orlix::test::write_file(dir / "crafted.zip", bytes);
    auto archive = ZipArchive::open(dir / "crafted.zip");
    if (!archive) return {archive.error(), 0};
    std::uint64_t delivered = 0;
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        // The sink only counts. Returning an empty Status reports success, so a failure seen below
        // comes from the reader and not from the sink.
        auto read = archive->read_entry(i, [&](std::span<const std::uint8_t> piece) -> Status {
            delivered += piece.size();
            return {};
        });
        if (!read) return {read.error(), delivered};
    }
    return {"", delivered};
}

std::string build(std::vector<CraftedEntry> entries) { return ArchiveWriter().build(entries); }

// `make` is a function, so an archive is built only when its case runs. Those lambdas capture
// nothing; they reach `payload` and build() at namespace scope.
struct CraftedCase {
    const char* what;
    std::function<std::string()> make;
    const char* text;
};

std::vector<CraftedCase> crafted_cases() {
    return {
        {"two entries share one local header",
         [] {
             auto a = CraftedEntry::stored("a.txt", "aaaa");
             auto b = CraftedEntry::stored("b.txt", "aaaa");
             // Offset 0 is where a.txt has its local header, so both directory records now claim
             // the same bytes.
             b.offset_override = 0;
             return build({a, b});
         },
         "invalid Zip archive: Overlapping entries"},
        {"local header offset past the central directory",
         [] {
             auto a = CraftedEntry::stored("a.txt", "aaaa");
             a.offset_override = 1 << 20;
             return build({a});
         },
         "invalid Zip archive: Local file header is out of range"},
        {"compressed size reaches into the next entry",
         [] {
             auto a = CraftedEntry::stored("a.txt", "aaaa");
             // Claims 60 bytes where 4 are stored. Both sizes change together, so the range check
             // decides the case and not a disagreement between the sizes, which has its own case
             // below.
             a.compressed_size = a.uncompressed_size = 60;
             return build({a, CraftedEntry::stored("b.txt", "bbbb")});
         },
         "invalid Zip archive: Entry data is out of range"},
        {"compressed size of 4 GiB",
         [] {
             auto a = CraftedEntry::deflated("a.txt", payload);
             // One below 0xFFFFFFFF, the value Zip reserves for "look in the ZIP64 field", so this
             // size is taken as it stands.
             a.compressed_size = 0xFFFFFFFE;
             return build({a});
         },
         "invalid Zip archive: Entry data is out of range"},
        {"declared uncompressed size smaller than the data",
         [] {
             auto a = CraftedEntry::deflated("a.txt", payload);
             a.uncompressed_size = 100;
             return build({a});
         },
         "invalid Zip archive: Entry data is longer than its declared size"},
        {"declared uncompressed size larger than the data",
         [] {
             auto a = CraftedEntry::deflated("a.txt", payload);
             // The stream itself is whole and ends properly; only counting the output shows that
             // one declared byte is missing.
             a.uncompressed_size = payload.size() + 1;
             return build({a});
         },
         "invalid Zip archive: Entry data is shorter than its declared size"},
        {"stored entry whose sizes disagree",
         [] {
             auto a = CraftedEntry::stored("a.txt", payload);
             a.uncompressed_size = 10;
             return build({a});
         },
         "invalid Zip archive: Entry data is longer than its declared size"},
        {"deflate stream cut off halfway",
         [] {
             auto a = CraftedEntry::deflated("a.txt", payload);
             a.data.resize(a.data.size() / 2);
             // The size has to follow the cut data. With the old size the entry would reach past
             // its data and could fail the range check before any decoding.
             a.compressed_size = a.data.size();
             return build({a});
         },
         "invalid Zip archive: Compressed data is truncated"},
        {"deflate stream of empty stored blocks that never ends",
         [] {
             auto a = CraftedEntry::deflated("a.txt", "");
             a.data.clear();
             // Five bytes make one stored block that is not the last: a zero header byte, length 0
             // and its complement 0xFFFF. The explicit 5 is needed because the literal starts with
             // a zero byte. 5000 of them give 25,000 bytes of input and no output, while the entry
             // still owes the one byte declared below.
             for (int i = 0; i < 5000; ++i) a.data += std::string("\x00\x00\x00\xFF\xFF", 5);
             a.compressed_size = a.data.size();
             a.uncompressed_size = 1;
             return build({a});
         },
         "invalid Zip archive: Compressed data is truncated"},
        {"garbage instead of deflate data",
         [] {
             auto a = CraftedEntry::deflated("a.txt", payload);
             // The first three bits are all ones: last block, then type 3, which deflate reserves.
             // Decoding therefore fails at the first block header.
             a.data = std::string(64, '\xFF');
             a.compressed_size = a.data.size();
             return build({a});
         },
         "invalid Zip archive: Corrupt deflate data"},
        {"local header signature missing",
         [] {
             auto bytes = build({CraftedEntry::stored("a.txt", "aaaa")});
             bytes[0] = 'X';
             return bytes;
         },
         "invalid Zip archive: Invalid local file header"},
        {"local header names another method",
         [] {
             auto bytes = build({CraftedEntry::stored("a.txt", "aaaa")});
             // Byte 8 of a local header is the low byte of the method. It now says 8, deflate,
             // while the central directory still says 0, stored.
             bytes[8] = 8;
             return bytes;
         },
         "invalid Zip archive: Local file header does not match the central directory"},
        {"central directory offset past the end",
         [] {
             std::string bytes;
             // The arguments are the entry count, directory size and directory offset. One entry
             // of 46 bytes, the fixed part of a central header, is plausible; the offset of 1 GiB
             // is not.
             ArchiveWriter().end_record(bytes, 1, 46, 1u << 30);
             return bytes;
         },
         "invalid Zip archive: Invalid central directory size or offset"},
        {"more entries than the directory can hold",
         [] {
             std::string bytes;
             // 65535 entries in a directory of 0 bytes, though each central header takes at least
             // 46.
             ArchiveWriter().end_record(bytes, 65535, 0, 0);
             return bytes;
         },
         "invalid Zip archive: Invalid central directory size or offset"},
        {"central header signature missing",
         [] {
             std::uint64_t cd = 0;
             // The second argument receives the offset of the central directory, where its first
             // header starts.
             auto bytes = ArchiveWriter().build({CraftedEntry::stored("a.txt", "aaaa")}, &cd);
             bytes[cd] = 'X';
             return bytes;
         },
         "invalid Zip archive: Invalid central directory header"},
        {"ZIP64 locator pointing at nothing",
         [] {
             ArchiveWriter w;
             std::string bytes(100, '\0');
             w.put32(bytes, 0x07064b50);
             w.put32(bytes, 0);
             // Offset 10 lies within the file but among the 100 zero bytes, so no ZIP64 end record
             // signature is found there.
             w.put64(bytes, 10);
             w.put32(bytes, 1);
             // With its fields at their maximum, the end record refers the reader to the ZIP64
             // data; smaller values would leave the locator without a purpose.
             w.end_record(bytes, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
             return bytes;
         },
         "invalid Zip archive: Invalid ZIP64 end of central directory record"},
        {"ZIP64 locator pointing past itself",
         [] {
             ArchiveWriter w;
             std::string bytes;
             w.put32(bytes, 0x07064b50);
             w.put32(bytes, 0);
             w.put64(bytes, 0xFFFFFFFFFFFFull);
             w.put32(bytes, 1);
             w.end_record(bytes, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
             return bytes;
         },
         "invalid Zip archive: Invalid ZIP64 end of central directory locator"},
    };
}

TEST(ZipCrafted, EveryLieEndsInAFailureText) {
    for (const auto& c : crafted_cases()) {
        const Outcome outcome = open_and_read(c.make());
        EXPECT_EQ(outcome.text, c.text) << c.what;
    }
}

TEST(ZipCrafted, ABombStopsAtItsDeclaredSize) {
    // 8 MiB of zeros shrink to a few kilobytes, while the entry admits to only 1000 bytes.
    auto bomb = CraftedEntry::deflated("bomb.bin", std::string(8 << 20, '\0'));
    bomb.uncompressed_size = 1000;
    const Outcome outcome = open_and_read(build({bomb}));
    EXPECT_EQ(outcome.text, "invalid Zip archive: Entry data is longer than its declared size");
    // The error text alone would also fit a reader that notices the excess after passing it on;
    // the count shows the sink never got more than was declared.
    EXPECT_LE(outcome.delivered, 1000u);
}

TEST(ZipCrafted, CommentThatHoldsAnEndRecordSignature) {
    auto bytes = build({CraftedEntry::stored("a.txt", "aaaa")});
    // 34 bytes, more than the 22 of an end record, so a search from the back meets this signature
    // first and has room to read a record there. Its comment length would be "cc", 0x6363, which
    // does not match the end of the file.
    const std::string comment = std::string("PK\x05\x06", 4) + std::string(30, 'c');
    // The end record closes with a two-byte comment length, low byte first; 34 fits in the low
    // one. This must happen before the append, while size() - 2 still points at that field.
    bytes[bytes.size() - 2] = static_cast<char>(comment.size());
    bytes += comment;
    const Outcome outcome = open_and_read(bytes);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(outcome.delivered, 4u);
}

}  // namespace
}  // namespace orlix::zip
