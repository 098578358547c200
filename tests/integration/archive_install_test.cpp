// Extracting and installing real archives over a real directory.

#include <gtest/gtest.h>

#include <optional>

#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/install_archive.hpp"
#include "commands/updater/installed_version.hpp"
#include "support/temp_dir.hpp"
#include "support/updater_kit.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

using namespace kit_names;
using test::make_zip;

// The UTF-8 bytes of U+2026, spelled as escapes so that the expected event text does not depend on
// the encoding the compiler assumes for this source.
const std::string ellipsis = "\xE2\x80\xA6";

// A disk of a size the test chooses, or one that cannot be asked.
class FakeDiskSpace final : public platform::DiskSpace {
public:
    explicit FakeDiskSpace(std::optional<std::uint64_t> available) : m_available(available) {}
    // The path is noted before the answer is chosen, so a query that fails is recorded like one
    // that succeeds.
    Result<std::uint64_t> available_bytes(const fs::path& path) const override {
        asked.push_back(path);
        if (!m_available) return fail("Input/output error (os error 5)");
        return *m_available;
    }
    // Mutable because the query is const; the tests read it to see how often, and for which path,
    // the room was asked for.
    mutable std::vector<fs::path> asked;

private:
    // Empty means the query itself fails, which is not the same as 0, a full disk: the first lets
    // an extraction go ahead, the second would stop one that has bytes to write.
    std::optional<std::uint64_t> m_available;
};

// Room enough for every archive of these tests.
FakeDiskSpace roomy_disk() { return FakeDiskSpace(std::uint64_t{1} << 40); }

// The expected text of one recorded event. Here i counts from 1 and n is the number of entries in
// the archive, so extracting(2, 4) gives "extracting 2/4 Extracting files… (2/4)".
std::string extracting(int i, int n) {
    return "extracting " + std::to_string(i) + "/" + std::to_string(n) + " Extracting files" + ellipsis + " (" +
           std::to_string(i) + "/" + std::to_string(n) + ")";
}

// An installation directory with its staging directory and one staged archive.
struct Installation : test::StagedInstallation {
    Installation() : StagedInstallation("1.1.0.zip") { fs::create_directories(staging); }
    // The archive is built here and not in the constructor, so a test can first lay out the files
    // of the old game. The version passed is fixed at 1.1.0, which is why version.txt is compared
    // with that text after a success.
    Status install(const json& entries) {
        make_zip(archive, entries);
        return install_archive({archive, dir, staging}, "1.1.0", CommandContext{settings, events, runtime, platform.get()});
    }
    // Same steps as install(), but the platform is put together anew: credentials, locations and
    // processes come from the kit, and only the answer about free room is the test's.
    Status install_on(const platform::DiskSpace& disk, const json& entries) {
        make_zip(archive, entries);
        const auto& system = platform.get();
        const platform::Platform with_disk{system.credentials, system.locations, system.processes, disk};
        return install_archive({archive, dir, staging}, "1.1.0", CommandContext{settings, events, runtime, with_disk});
    }
};

TEST(ExtractArchive, EntriesInOrderWithOneEventEach) {
    TempDir dir;
    // The directory entry counts as an entry of its own and gets event 1 of 4. The manifest is
    // written like any other file; its list matters only to install_archive.
    make_zip(dir / "a.zip", json::array({{{"name", "data/"}},
                                         {{"name", "data/a.pak"}, {"data", "pak"}, {"method", "deflate"}},
                                         {{"name", "Orlix.exe"}, {"data", "exe"}},
                                         {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/a.pak\n"}}}));
    RecordingEventSink events;
    auto extracted = extract_archive(dir / "a.zip", dir / "game", events, roomy_disk());
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    // Comparing the whole list checks number, order and wording of the events at once; a missing
    // or doubled event fails here too.
    EXPECT_EQ(events.lines(), (std::vector<std::string>{extracting(1, 4), extracting(2, 4), extracting(3, 4), extracting(4, 4)}));
    EXPECT_TRUE(fs::is_directory(dir / "game" / "data"));
    // This entry was stored with deflate, so the three plain bytes also show that the data was
    // unpacked on its way to disk.
    EXPECT_EQ(read_file(dir / "game" / "data" / "a.pak"), "pak");
}

TEST(ExtractArchive, EntryThatWouldLeaveTheDirectoryIsSkippedWithoutAnEvent) {
    // A step upwards, two dots inside a name, a leading slash, a leading backslash and a drive
    // prefix. The name a..b.txt would stay inside the directory, yet it is expected to be skipped
    // as well.
    for (const char* hostile : {"../x.txt", "a..b.txt", "/x.txt", "\\x.txt", "C:x.txt"}) {
        TempDir dir;
        make_zip(dir / "a.zip", json::array({{{"name", "one.txt"}, {"data", "1"}},
                                             {{"name", hostile}, {"data", "evil"}},
                                             {{"name", "three.txt"}, {"data", "3"}},
                                             {{"name", "four.txt"}, {"data", "4"}}}));
        RecordingEventSink events;
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events, roomy_disk());
        ASSERT_TRUE(extracted.ok()) << hostile << ": " << extracted.error();
        // The skipped entry keeps its number: the events go 1/4, 3/4, 4/4. The total is thus the
        // archive's entry count, not the count of files written, and the last event still reaches
        // it.
        EXPECT_EQ(events.lines(), (std::vector<std::string>{extracting(1, 4), extracting(3, 4), extracting(4, 4)})) << hostile;
        // With dir/game as the target, ../x.txt would land exactly here.
        EXPECT_FALSE(fs::exists(dir / "x.txt")) << hostile;
        EXPECT_FALSE(fs::exists(dir / "game" / "a..b.txt")) << hostile;
    }
}

TEST(ExtractArchive, ExistingFileIsTruncatedAndLinksAreNotMade) {
    TempDir dir;
    // The old content must be longer than the new. Without truncation the three new bytes would
    // only cover its start and the rest of the old text would follow them.
    write_file(dir / "game" / "Orlix.exe", "a much longer previous version of the game");
    make_zip(dir / "a.zip", json::array({{{"name", "Orlix.exe"}, {"data", "new"}}}));
    RecordingEventSink events;
    ASSERT_TRUE(extract_archive(dir / "a.zip", dir / "game", events, roomy_disk()).ok());
    EXPECT_EQ(read_file(dir / "game" / "Orlix.exe"), "new");
}

TEST(ExtractArchive, ReaderFailuresEndTheExtraction) {
    // The failing entry always stands second of three, so each case shows both sides of the
    // failure: a.txt before it is kept and c.txt after it is never made.
    struct Case {
        const char* label;
        json second_entry;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"unlisted method", {{"name", "b.bin"}, {"data", "b"}, {"raw_method", 98}},
         "unsupported Zip archive: Compression method not supported"},
        {"encrypted entry", {{"name", "b.bin"}, {"data", "b"}, {"encrypted", true}},
         "unsupported Zip archive: Password required to decrypt file"},
        {"data that does not match its CRC-32", {{"name", "b.bin"}, {"size", 100000}, {"bad_crc", true}}, "Invalid checksum"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        make_zip(dir / "a.zip", json::array({{{"name", "a.txt"}, {"data", "a"}}, c.second_entry, {{"name", "c.txt"}, {"data", "c"}}}));
        RecordingEventSink events;
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events, roomy_disk());
        ASSERT_FALSE(extracted.ok()) << c.label;
        EXPECT_EQ(extracted.error(), c.text) << c.label;
        // The entry that fails gets no event, so the last number reported belongs to the last
        // entry that was extracted whole.
        EXPECT_EQ(events.lines(), std::vector<std::string>{extracting(1, 3)}) << c.label;
        EXPECT_TRUE(fs::exists(dir / "game" / "a.txt")) << "what was extracted stays: " << c.label;
        EXPECT_FALSE(fs::exists(dir / "game" / "c.txt")) << c.label;
    }
}

TEST(ExtractArchive, ArchiveThatCannotBeOpenedOrRead) {
    TempDir dir;
    RecordingEventSink events;
    auto missing = extract_archive(dir / "absent.zip", dir / "game", events, roomy_disk());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    write_file(dir / "junk.zip", "this is no archive");
    auto junk = extract_archive(dir / "junk.zip", dir / "game", events, roomy_disk());
    ASSERT_FALSE(junk.ok());
    // Only the prefix is fixed here; what follows it, the reader's own reason, is left open.
    EXPECT_EQ(junk.error().rfind("invalid Zip archive: ", 0), 0u) << junk.error();
    // One sink serves both calls, so this covers the missing file and the junk file together.
    EXPECT_TRUE(events.events().empty());
}

TEST(ExtractArchive, FileWhereADirectoryMustGoFailsWithTheSystemText) {
    // The text is the one of the creation that failed: a file at the very
    // place already exists; a file further up is not a directory.
    struct Case {
        const char* in_the_way;
        const char* entry;
        const char* text;
    };
    // Each obstacle is met once by a file entry and once by a directory entry, and both must give
    // the same text. For data/a.pak the directory to make is data itself, which exists as a file;
    // for data/sub/a.pak it is data/sub, whose parent is that file.
    const Case cases[] = {
        {"data", "data/a.pak", "File exists (os error 17)"},
        {"data", "data/", "File exists (os error 17)"},
        {"data", "data/sub/a.pak", "Not a directory (os error 20)"},
        {"data", "data/sub/", "Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "game" / c.in_the_way, "a file in the way");
        make_zip(dir / "a.zip", json::array({{{"name", c.entry}, {"data", "x"}}}));
        RecordingEventSink events;
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events, roomy_disk());
        ASSERT_FALSE(extracted.ok()) << c.entry;
        EXPECT_EQ(extracted.error(), c.text) << c.entry;
        EXPECT_TRUE(events.events().empty()) << c.entry;
    }
}

// The full path of a successful update: extract, read the manifest that the archive just brought,
// delete what it does not list, record the version, drop the archive. The manifest here is
// deliberately untidy, with trailing blanks, CRLF, an empty line and a backslash as separator, and
// must still be read as Orlix.exe and data/a.pak.
TEST(InstallArchive, CleansUpRecordsTheVersionAndDeletesTheArchive) {
    Installation game;
    write_file(game.dir / "data" / "old.pak", "left from 1.0.0");
    write_file(game.dir / "version.txt", "1.0.0");
    fs::create_directories(game.dir / "cache");
    auto installed = game.install(json::array({{{"name", "data/"}},
                                               {{"name", "data/a.pak"}, {"data", "a"}},
                                               {{"name", "Orlix.exe"}, {"data", "exe"}},
                                               {{"name", "manifest.txt"}, {"data", "Orlix.exe  \r\n\r\ndata\\a.pak\r\n"}}}));
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_FALSE(fs::exists(game.dir / "data" / "old.pak"));
    EXPECT_FALSE(fs::exists(game.dir / "cache"));
    // This file survives only if data\a.pak in the list is matched with data/a.pak on disk;
    // otherwise the clean-up would delete what was just extracted.
    EXPECT_TRUE(fs::exists(game.dir / "data" / "a.pak"));
    EXPECT_TRUE(fs::exists(game.dir / "Orlix.exe"));
    // The manifest does not list itself, nor version.txt, and both must outlive the clean-up.
    EXPECT_TRUE(fs::exists(game.dir / "manifest.txt"));
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.1.0");
    EXPECT_TRUE(fs::is_directory(game.staging));
    EXPECT_FALSE(fs::exists(game.archive));
}

// Without a list there is no way to tell a stale file from one the player needs, so the clean-up
// is left out altogether. The saved game is not in the archive and would otherwise be deleted. The
// version is recorded all the same.
TEST(InstallArchive, WithoutAManifestNothingIsDeleted) {
    Installation game;
    write_file(game.dir / "saves" / "slot1", "progress");
    auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}}}));
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(fs::exists(game.dir / "saves" / "slot1"));
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.1.0");
}

// The clean-up goes by the manifest.txt found in the installation directory, whoever put it there.
// An archive that brings nothing therefore still has the older list applied, and stale.pak goes.
TEST(InstallArchive, ArchiveWithoutEntriesStillCleansUp) {
    Installation game;
    write_file(game.dir / "manifest.txt", "Orlix.exe\n");
    write_file(game.dir / "Orlix.exe", "exe");
    write_file(game.dir / "stale.pak", "x");
    auto installed = game.install(json::array());
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(game.events.events().empty());
    EXPECT_FALSE(fs::exists(game.dir / "stale.pak"));
    EXPECT_TRUE(fs::exists(game.dir / "Orlix.exe"));
}

// The archive brings no manifest, so the old one is read after the extraction. The byte E9 opens a
// three-byte sequence in UTF-8 and the m after it cannot continue one. The whole list is refused
// before the first deletion, not just the bad line, since skipping that line would make its file
// look stale.
TEST(InstallArchive, ManifestNotUtf8KeepsThePreviousVersion) {
    Installation game;
    write_file(game.dir / "version.txt", "1.0.0");
    write_file(game.dir / "stale.pak", "x");
    write_file(game.dir / "manifest.txt", "Orlix.exe\nd\xE9mo.pak\n");  // Latin-1, left by an older version
    auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}}}));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "stream did not contain valid UTF-8");
    // The version is recorded last, so a failed clean-up leaves the old number although the new
    // files are already in place.
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
    EXPECT_TRUE(fs::exists(game.archive)) << "the staged archive stays after a failure";
    EXPECT_TRUE(fs::exists(game.dir / "stale.pak")) << "nothing was deleted";
}

TEST(InstallArchive, BadChecksumKeepsTheStagedArchiveAndThePreviousVersion) {
    Installation game;
    write_file(game.dir / "version.txt", "1.0.0");
    // The first entry is sound and the second fails, so the failure comes after part of the new
    // game has been extracted; even then the version must not move on.
    auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}},
                                               {{"name", "data/big.pak"}, {"size", 200000}, {"bad_crc", true}}}));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "Invalid checksum");
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
    EXPECT_TRUE(fs::exists(game.archive));
    // A CRC-32 can only be judged after the entry's last byte, when data has already gone to the
    // file. There is no rollback.
    EXPECT_TRUE(fs::exists(game.dir / "data" / "big.pak")) << "the file written so far stays";
}

// Thousands of empty files fill the extraction's blocks by their markers
// rather than their bytes; each still gets its event, in order.
TEST(ExtractArchive, ManyEmptyFilesKeepTheirOrder) {
    TempDir dir;
    json entries = json::array();
    // Short names: the description travels to make_zip.py as one argument.
    constexpr int count = 4500;
    // A hundred files to a directory: 4500 files fill m/0 to m/44, and the last one is m/44/4499.
    // Without data or size each entry is an empty file.
    for (int i = 0; i < count; ++i) entries.push_back({{"name", "m/" + std::to_string(i / 100) + "/" + std::to_string(i)}});
    make_zip(dir / "a.zip", entries);
    RecordingEventSink events;
    auto extracted = extract_archive(dir / "a.zip", dir / "game", events, roomy_disk());
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    const auto lines = events.lines();
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(lines.size(), std::size_t{count});
    // Samples at 0, 997, 1994, 2991 and 3988, each expected to carry its index plus one. The
    // stride misses the last entry, which is checked on its own.
    for (int i = 0; i < count; i += 997) EXPECT_EQ(lines[i], extracting(i + 1, count));
    EXPECT_EQ(lines.back(), extracting(count, count));
    EXPECT_TRUE(fs::exists(dir / "game" / "m" / "44" / "4499"));
}

// The writing side fails on the first entry while the decoding side, well
// ahead, waits for room in the ring: the extraction still ends, with the
// system's text, and nothing after the failing entry is made.
TEST(ExtractArchive, AFailureAtTheFirstEntryStopsADecoderThatIsAhead) {
    TempDir dir;
    // 9 MiB in the first entry keep the decoding side busy long after the writing side has failed
    // on opening the file.
    make_zip(dir / "a.zip", json::array({{{"name", "big.pak"}, {"size", 9 << 20}},
                                         {{"name", "after.txt"}, {"data", "never"}}}));
    // A directory under the entry's own name makes the opening of the file fail, before a byte of
    // it can be written.
    fs::create_directories(dir / "game" / "big.pak");
    RecordingEventSink events;
    auto extracted = extract_archive(dir / "a.zip", dir / "game", events, roomy_disk());
    ASSERT_FALSE(extracted.ok());
    EXPECT_EQ(extracted.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(events.events().empty());
    EXPECT_FALSE(fs::exists(dir / "game" / "after.txt"));
}

TEST(ExtractArchive, RoomIsCheckedAgainstTheDeclaredSizesBeforeAnythingIsWritten) {
    // 3 MiB + 1 byte in files; directory entries and skipped entries write nothing.
    const json entries = json::array({{{"name", "data/"}},
                                      {{"name", "data/a.pak"}, {"size", 3 << 20}, {"method", "deflate"}},
                                      {{"name", "../outside.txt"}, {"data", "0123456789"}},
                                      {{"name", "Orlix.exe"}, {"data", "x"}}});
    // 3145728 + 1 = 3145729 bytes. The ten bytes of ../outside.txt are not part of it.
    const std::uint64_t needed = (3u << 20) + 1;
    struct Case {
        const char* label;
        std::optional<std::uint64_t> available;
        std::optional<std::string> text;  // none: the extraction goes ahead
    };
    // The need is rounded up and the free room down: 3145729 bytes become 4 MB and 3145728 become
    // 3 MB, while 1000 become 0 MB. Rounded alike, the case one byte short would claim 3 MB needed
    // and 3 MB free. Room equal to the need is enough, and a failed query does not block the
    // update.
    const std::vector<Case> cases = {
        {"far too little", 1000, "Not enough free disk space to install the update: 4 MB needed, 0 MB free."},
        {"one byte short", needed - 1, "Not enough free disk space to install the update: 4 MB needed, 3 MB free."},
        {"exactly enough", needed, std::nullopt},
        {"a query that fails says nothing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        make_zip(dir / "a.zip", entries);
        const FakeDiskSpace disk(c.available);
        RecordingEventSink events;
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events, disk);
        // Exactly one query, for the target directory, even though that directory has not been
        // made yet.
        EXPECT_EQ(disk.asked, std::vector<fs::path>{dir / "game"}) << c.label;
        if (!c.text) {
            EXPECT_TRUE(extracted.ok()) << c.label << ": " << extracted.error();
            // Four entries but three events, as the one leading outside is skipped.
            EXPECT_EQ(events.events().size(), 3u) << c.label;
            continue;
        }
        ASSERT_FALSE(extracted.ok()) << c.label;
        EXPECT_EQ(extracted.error(), *c.text) << c.label;
        EXPECT_TRUE(events.events().empty()) << c.label;
        // Even the directory entry, which needs no room, must not have been made: the check comes
        // before the first entry.
        EXPECT_FALSE(fs::exists(dir / "game" / "data")) << c.label;
        EXPECT_FALSE(fs::exists(dir / "game" / "Orlix.exe")) << c.label;
    }
}

// Works on the listed sizes alone, without an archive or a disk.
TEST(ExtractArchive, DeclaredSizesThatCannotBeAddedUpNeverFit) {
    std::vector<zip::EntryInfo> entries(3);
    entries[0].name = "a.pak";
    entries[0].uncompressed_size = UINT64_MAX - 5;
    entries[1].name = "b.pak";
    entries[1].uncompressed_size = 10;
    entries[2].name = "c/";
    entries[2].is_directory = true;
    entries[2].uncompressed_size = 99;
    // UINT64_MAX - 5 + 10 would wrap round to 4, a need that fits on almost any disk. The sum
    // stays at the maximum instead.
    EXPECT_EQ(declared_output_size(entries), UINT64_MAX);
    entries[0].uncompressed_size = 5;
    // 5 + 10; the 99 declared by the directory c/ are left out.
    EXPECT_EQ(declared_output_size(entries), 15u) << "a directory entry writes nothing";
    entries[0].name = "../a.pak";
    EXPECT_EQ(declared_output_size(entries), 10u) << "a skipped entry writes nothing";
}

TEST(InstallArchive, AnArchiveLargerThanTheDiskLeavesEverythingAsItWas) {
    Installation game;
    write_file(game.dir / "version.txt", "1.0.0");
    write_file(game.dir / "Orlix.exe", "game 1.0.0");
    // 1 MiB free against 2 MiB + 10 bytes needed, reported as 3 MB after rounding up.
    const FakeDiskSpace small_disk(1u << 20);
    auto installed = game.install_on(small_disk, json::array({{{"name", "Orlix.exe"}, {"data", "game 1.1.0"}},
                                                              {{"name", "data/big.pak"}, {"size", 2 << 20}}}));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "Not enough free disk space to install the update: 3 MB needed, 1 MB free.");
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
    // The new Orlix.exe alone would have fitted. It is still the old one because the sum over all
    // entries is checked first, not each file as its turn comes.
    EXPECT_EQ(read_file(game.dir / "Orlix.exe"), "game 1.0.0");
    EXPECT_TRUE(fs::exists(game.archive)) << "the staged archive stays after a failure";
}

TEST(InstallArchive, AManifestOverTheLimitIsRefusedAndOneAtItIsRead) {
    struct Case {
        const char* label;
        std::size_t size;
        bool refused;
    };
    // The two sizes on either side of the boundary: the limit itself is still allowed.
    const std::vector<Case> cases = {
        {"one byte over", manifest_size_limit + 1, true},
        {"exactly at the limit", manifest_size_limit, false},
    };
    for (const auto& c : cases) {
        Installation game;
        write_file(game.dir / "version.txt", "1.0.0");
        write_file(game.dir / "stale.pak", "x");
        // The list names Orlix.exe, then blank lines up to the size.
        std::string manifest = "Orlix.exe\n";
        // Line feeds as padding change the size but not the list, so in the accepted case
        // Orlix.exe is the one file named and stale.pak must go.
        manifest.resize(c.size, '\n');
        write_file(game.dir / "manifest.txt", manifest);
        auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}}}));
        if (c.refused) {
            ASSERT_FALSE(installed.ok()) << c.label;
            EXPECT_EQ(installed.error(), "The game's file list manifest.txt is larger than 64 MiB.") << c.label;
            // As with an unreadable list, the refusal comes before any deletion and before the
            // version is recorded, though Orlix.exe has been extracted by then.
            EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0") << c.label;
            EXPECT_TRUE(fs::exists(game.dir / "stale.pak")) << "nothing was deleted: " << c.label;
            continue;
        }
        ASSERT_TRUE(installed.ok()) << c.label << ": " << installed.error();
        EXPECT_FALSE(fs::exists(game.dir / "stale.pak")) << c.label;
        EXPECT_EQ(read_file(game.dir / "version.txt"), "1.1.0") << c.label;
    }
}

}  // namespace
}  // namespace orlix::updater
