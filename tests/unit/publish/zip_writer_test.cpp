// The ZIP writer through our own reader: contents, methods, sizes and digests;
// the same bytes whatever the threads and the blocks in flight; ZIP64 fields
// with lowered limits; and the failures a publisher can meet.

#include "tools/publish/zip/archive_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"
#include "unit/zip/zip_test_kit.hpp"
#include "unit/publish/zip_writer_kit.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::zip {
namespace {

using orlix::test::GameFolder;
using orlix::test::read_file;
using orlix::test::TempDir;
using orlix::test::write_file;

// Test sizes are written in terms of this: 3 * block + 1000 ends inside a fourth block, block + 1
// leaves a single byte for a second one, and 40 * block ends exactly on a boundary.
constexpr std::size_t block = orlix::test::writer_block;

using test::noise;
using test::text;

// Hashes the expected bytes directly, so the digest that write_archive reports is compared with
// one that does not come from the writer.
std::string sha256_hex(std::string_view data) {
    Sha256 hash;
    hash.update(data);
    return to_hex(hash.finish());
}

// One archive as the reader sees it. The two maps are keyed by name and so lose the archive's own
// order, which is why the names are also kept in order as they were met.
struct Read {
    std::map<std::string, std::string> contents;
    std::map<std::string, EntryInfo> infos;
    std::vector<std::string> order;
};

// Failures are recorded on the running test but do not end it: an archive that cannot be opened
// gives an empty Read, and an entry that cannot be read gets empty contents. Callers compare the
// result with what they expect.
Read read_back(const std::filesystem::path& path) {
    auto archive = ZipArchive::open(path);
    EXPECT_TRUE(archive) << archive.error();
    Read read;
    // The expectation above does not stop the function, and the ASSERT macros cannot be used in a
    // function that returns a value, so this return keeps the loop away from an archive that was
    // never opened.
    if (!archive) return read;
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        const auto& info = archive->entries()[i];
        auto data = test::read_whole(*archive, i);
        EXPECT_TRUE(data) << info.name << ": " << data.error();
        read.order.push_back(info.name);
        read.infos[info.name] = info;
        read.contents[info.name] = data ? *data : "";
    }
    return read;
}

// Each call writes to the same game.zip in the given directory. The bytes are returned as a string
// so that they outlast the next call, and two runs can be compared.
std::string archive_bytes(const GameFolder& game, const TempDir& out, const WriteOptions& options) {
    const auto path = out / "game.zip";
    auto written = write_archive(path, game.sources(), options);
    EXPECT_TRUE(written) << written.error();
    return read_file(path);
}

// Writes the same game folder twice, once for each way through the writer, and holds three things
// against the expected contents: what the reader finds, what write_archive returns for each entry,
// and what the progress callback was told.
TEST(ZipWriter, RoundTripThroughOurReader) {
    GameFolder game;
    TempDir out;
    // Few blocks in flight: the large entries are streamed and their headers
    // rewritten; many: every entry is written from memory.
    for (const unsigned in_flight : {2u, 64u}) {
        SCOPED_TRACE("blocks in flight " + std::to_string(in_flight));
        std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
        WriteOptions options{.threads = 2, .blocks_in_flight = in_flight};
        // The callback stores to a vector outside the options, captured by reference. It is
        // declared before the options, so it is still there whenever the writer calls back.
        options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); };
        auto written = write_archive(out / "game.zip", game.sources(), options);
        ASSERT_TRUE(written) << written.error();

        const auto expected = game.expected();
        const Read read = read_back(out / "game.zip");
        std::vector<std::string> sorted;
        for (const auto& [name, data] : expected) sorted.push_back(name);  // std::map orders by bytes
        // Byte order of the names is the order the archive must have. The loop below depends on
        // it, since it uses one index for both the sorted names and the entries returned by the
        // writer.
        EXPECT_EQ(read.order, sorted);
        EXPECT_EQ(read.contents, expected);

        // Fatal on a mismatch, because the loop indexes the returned entries up to the number of
        // expected names.
        ASSERT_EQ(written->size(), sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const auto& entry = (*written)[i];
            const auto& data = expected.at(sorted[i]);
            const auto& info = read.infos.at(sorted[i]);
            EXPECT_EQ(entry.name, sorted[i]);
            EXPECT_EQ(entry.size, data.size()) << entry.name;
            EXPECT_EQ(entry.crc32, test::crc_of(data)) << entry.name;
            EXPECT_EQ(to_hex(entry.sha256), sha256_hex(data)) << entry.name;
            // Equality, not a bit test: 1u << 11 is 2048, and any further bit fails. That rules
            // out bit 3, which in ZIP says that sizes and CRC follow the data in a descriptor, so
            // the streamed path has to go back and fill in the header.
            EXPECT_EQ(info.flags, 1u << 11) << entry.name << ": UTF-8 names and no other flag";
            // Deflate only where it shrinks the data; tiny texts and noise are stored.
            if (info.method == 8) EXPECT_LT(info.compressed_size, data.size()) << entry.name;
            if (info.method == 0) EXPECT_EQ(info.compressed_size, data.size()) << entry.name;
            // Names the entries for which deflate must have won: at least 999 bytes and no "noise"
            // in the name. Anything else must be stored, so a new file in GameFolder has to fit
            // this rule by its size and name.
            const bool large_text = data.size() >= 999 && entry.name.find("noise") == std::string::npos;
            EXPECT_EQ(info.method, large_text ? 8 : 0) << entry.name;
        }

        ASSERT_FALSE(progress.empty());
        std::uint64_t total = 0;
        for (const auto& [name, data] : expected) total += data.size();
        // Progress counts uncompressed bytes. With sources of 10 and 5 bytes the last report must
        // be (15, 15), whatever the entries shrank to.
        EXPECT_EQ(progress.back(), std::make_pair(total, total));
        // The amount done may stay equal between two reports but must not fall, also when an entry
        // is handled a second time. Starting at 1 leaves a single report with nothing to compare.
        for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1].first, progress[i].first);
    }
}

TEST(ZipWriter, SameBytesWhateverThreadsAndBlocksInFlight) {
    GameFolder game;
    TempDir out;
    // One thread with the default number of blocks in flight gives the archive that the other
    // settings are measured against.
    const std::string reference = archive_bytes(game, out, {.threads = 1});
    // Without this, a run that yields no bytes would match an equally empty reference and the loop
    // would prove nothing.
    ASSERT_FALSE(reference.empty());
    struct Case {
        unsigned threads;
        unsigned in_flight;
    };
    for (const Case c : {Case{1, 1}, Case{4, 0}, Case{4, 2}, Case{3, 7}, Case{1, 0}}) {
        // Compares inside EXPECT_TRUE, so a failure prints the two settings and not two whole
        // archives, as EXPECT_EQ would.
        EXPECT_TRUE(archive_bytes(game, out, {.threads = c.threads, .blocks_in_flight = c.in_flight}) == reference)
            << "threads " << c.threads << ", blocks in flight " << c.in_flight;
    }
}

// These bytes are what every host and every later build must write for these
// sources: published archives are rebuilt and compared. A change here changes
// every archive.
TEST(ZipWriter, BytesAreFixed) {
    TempDir dir;
    write_file(dir / "a.txt", text(3 * block + 1000, 11));
    write_file(dir / "b.bin", noise(block + 1, 12));
    // Mixes files on disk, given as paths, with contents held in memory, and adds a name ending in
    // a slash with no contents. The names are not in byte order, so the order chosen for the
    // archive is part of the digest too.
    const std::vector<ArchiveSource> sources = {
        {"b.bin", dir / "b.bin"}, {"a.txt", dir / "a.txt"}, {"d/", std::string()}, {"m.txt", std::string("x\n")}};
    auto written = write_archive(dir / "out.zip", sources, {.threads = 2});
    ASSERT_TRUE(written) << written.error();
    // The digest covers the whole file, so a changed header field, entry order, block division or
    // deflate result shows here even if the archive still reads back correctly.
    EXPECT_EQ(sha256_hex(read_file(dir / "out.zip")), "78d2b91fe45f536902c05043664bc47f2932c34bb5e48ac856d3d17a1b2d9701");
}

TEST(ZipWriter, ZeroEntries) {
    TempDir out;
    auto written = write_archive(out / "empty.zip", {}, {});
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(written->empty());
    const std::string bytes = read_file(out / "empty.zip");
    // An archive without entries is just the end of central directory record: the 4 signature
    // bytes and 18 zero bytes for its counts, size, offset and comment length, 22 bytes in all.
    EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_TRUE(read_back(out / "empty.zip").order.empty());
}

TEST(ZipWriter, Zip64FieldsWhereSizesOffsetsAndCountReachTheLimits) {
    TempDir dir;
    // The map hands the sources over in byte order, so the prefixes a to d fix the layout. The
    // last entry starts after 3000 stored bytes of noise, which puts its offset beyond the limit
    // of 1000.
    const std::map<std::string, std::string> files = {
        {"a-small.txt", "tiny"},                 // below every limit
        {"b-large.txt", text(5000, 21)},          // uncompressed size over the limit, deflated below it
        {"c-noise.bin", noise(3000, 22)},         // stored over the limit
        {"d-late.txt", "after the limit"},        // its offset is over the limit
    };
    std::vector<ArchiveSource> sources;
    for (const auto& [name, data] : files) sources.push_back({name, data});
    // Lowered limits bring out with a few kilobytes what would otherwise take sizes near 4 GiB or
    // 65535 entries. Here 4 entries meet a limit of 3, and 5000 and 3000 bytes meet a limit of
    // 1000.
    auto written = write_archive(dir / "zip64.zip", sources, {.zip64 = {.size = 1000, .entries = 3}});
    ASSERT_TRUE(written) << written.error();

    const Read read = read_back(dir / "zip64.zip");
    // Contents are checked before the raw bytes, so the reader must have followed the ZIP64 fields
    // to the right sizes and offsets.
    EXPECT_EQ(read.contents, files);
    EXPECT_EQ(read.infos.at("c-noise.bin").method, 0);
    EXPECT_EQ(read.infos.at("b-large.txt").method, 8);

    const std::string bytes = read_file(dir / "zip64.zip");
    EXPECT_NE(bytes.find("PK\x06\x06"), std::string::npos) << "ZIP64 end record";
    EXPECT_NE(bytes.find("PK\x06\x07"), std::string::npos) << "ZIP64 end locator";
    // The classic end record is 22 bytes long when it carries no archive comment, so it can be cut
    // from the end of the file.
    const std::string end_record = bytes.substr(bytes.size() - 22);
    // Bytes 8 to 11 are two 16-bit counts, entries on this disk and entries in total. Both at
    // 0xFFFF tell a reader to take the real count from the ZIP64 end record.
    EXPECT_EQ(end_record.substr(8, 4), "\xFF\xFF\xFF\xFF") << "entry counts saturated";
}

TEST(ZipWriter, NoZip64BelowTheLimits) {
    TempDir dir;
    auto written = write_archive(dir / "plain.zip", {{"a.txt", text(5000, 31)}}, {});
    ASSERT_TRUE(written) << written.error();
    const std::string bytes = read_file(dir / "plain.zip");
    EXPECT_EQ(bytes.find("PK\x06\x06"), std::string::npos);
    // Local header: version needed 2.0, UTF-8 flag, deflate, 1980-01-01 00:00, no extra field.
    EXPECT_EQ(bytes.substr(0, 14), std::string("PK\x03\x04\x14\x00\x00\x08\x08\x00\x00\x00\x21\x00", 14));
    // Bytes 28 and 29 of a local header give the length of its extra field. The explicit length of
    // 2 is needed, because a string built from the bare literal would end at its first zero byte.
    EXPECT_EQ(bytes.substr(28, 2), std::string("\x00\x00", 2));
}

class ZipWriterFailures : public ::testing::Test {
protected:
    TempDir dir;

    // Runs a write that is expected to fail and returns its message. If the write succeeds, the
    // expectation here fails and the caller gets an empty string, so there is no access to an
    // error that does not exist.
    std::string failure_of(std::vector<ArchiveSource> sources, WriteOptions options = {},
                           std::filesystem::path out = {}) {
        // An empty path stands for the usual output file, since a default argument cannot refer to
        // the member dir.
        if (out.empty()) out = dir / "out.zip";
        auto written = write_archive(out, std::move(sources), options);
        EXPECT_FALSE(written);
        return written ? std::string() : written.error();
    }
};

TEST_F(ZipWriterFailures, MissingSourceNamesTheFile) {
    const auto missing = dir / "missing.bin";
    const std::string text = failure_of({{"missing.bin", missing}});
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the path.
    EXPECT_EQ(text.rfind(path_to_utf8_lossy(missing) + ": ", 0), 0u) << text;
    // The number is pinned because 2 means a file that was not found on both POSIX systems and
    // Windows.
    EXPECT_NE(text.find("(os error 2)"), std::string::npos) << text;
}

TEST_F(ZipWriterFailures, DirectoryGivenAsFileNamesIt) {
    std::filesystem::create_directory(dir / "folder");
    const std::string text = failure_of({{"folder", dir / "folder"}});
    EXPECT_EQ(text.rfind(path_to_utf8_lossy(dir / "folder") + ": ", 0), 0u) << text;
    // The number is left open here, because systems report a directory opened as a file with
    // different codes.
    EXPECT_NE(text.find("(os error "), std::string::npos) << text;
}

TEST_F(ZipWriterFailures, OutputDirectoryMissing) {
    const auto out = dir / "no-such-dir" / "out.zip";
    const std::string text = failure_of({{"a.txt", std::string("a")}}, {}, out);
    // The path in the message is that of the output, not of the source, which is held in memory
    // and cannot be missing.
    EXPECT_EQ(text, path_to_utf8_lossy(out) + ": No such file or directory (os error 2)");
}

TEST_F(ZipWriterFailures, NamesTwiceOrEmpty) {
    // The repeated name is not adjacent in the input: "b" stands between the two, so comparing
    // neighbours as they were given would miss it.
    EXPECT_EQ(failure_of({{"a.txt", std::string("1")}, {"b", std::string()}, {"a.txt", std::string("2")}}),
              "a.txt: the name appears twice in the archive");
    // Messages start with the entry's name. Here that name is empty, so the text begins with the
    // colon. ZIP stores a name's length in 16 bits, hence 65535.
    EXPECT_EQ(failure_of({{"", std::string("1")}}), ": the name is empty or longer than 65535 bytes");
}

// The progress report after the first block of a large file comes while the
// reader is still a few blocks into it, so a change made there is met while
// the file is being read.
TEST_F(ZipWriterFailures, FileThatChangesWhileReadIsNamed) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
    };
    const std::vector<Case> cases = {
        {"grows", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }},
        {"shrinks", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, block + 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "big.bin";
        // Written anew for each case, because the previous one left the file longer or shorter. 40
        // blocks against 2 in flight leave much of the file unread when the first report comes.
        write_file(path, text(40 * block, 41));
        bool changed = false;
        WriteOptions options{.threads = 2, .blocks_in_flight = 2};
        options.progress = [&](std::uint64_t, std::uint64_t) {
            // Reports keep coming, so the flag limits the change to the first one. It is declared
            // inside the loop, which lets the next case make its own change.
            if (!changed) c.change(path);
            changed = true;
        };
        EXPECT_EQ(failure_of({{"big.bin", path}}, options), path_to_utf8_lossy(path) + ": the file changed while it was read");
    }
}

// A streamed file that does not shrink is copied again as stored; a change
// between the two reads must not slip into the archive.
TEST_F(ZipWriterFailures, FileChangedBeforeItsStoredCopy) {
    const auto path = dir / "noise.bin";
    const std::string data = noise(6 * block, 51);
    write_file(path, data);
    WriteOptions options{.threads = 2, .blocks_in_flight = 2};
    options.progress = [&](std::uint64_t done, std::uint64_t) {
        // Acts only once the full size has been reported, which is when the first read is complete
        // and the stored copy still has to be made.
        if (done != data.size()) return;
        std::string changed = data;
        // Flips one bit and keeps the length, so a check of the file size alone would not notice.
        // The copy starts from the original data each time, so a second report of the full size
        // writes the same altered file and does not flip the bit back.
        changed[1000] ^= 1;
        write_file(path, changed);
    };
    EXPECT_EQ(failure_of({{"noise.bin", path}}, options), path_to_utf8_lossy(path) + ": the file changed while it was read");
}

}  // namespace
}  // namespace orlix::zip
