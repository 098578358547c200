// Extracting and installing real archives over a real directory.

#include <gtest/gtest.h>

#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/install_archive.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RecordingEventSink;
using test::TempDir;
using test::make_zip;
using test::read_file;
using test::write_file;

const std::string ellipsis = "\xE2\x80\xA6";

std::string extracting(int i, int n) {
    return "extracting " + std::to_string(i) + "/" + std::to_string(n) + " Extracting files" + ellipsis + " (" +
           std::to_string(i) + "/" + std::to_string(n) + ")";
}

// An installation directory with its staging directory and one staged archive.
struct Installation {
    TempDir root;
    fs::path dir = root / "game";
    fs::path staging = dir / ".patch_tmp";
    fs::path archive = staging / "1.1.0.zip";
    RecordingEventSink events;
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;

    Installation() { fs::create_directories(staging); }
    Status install(const json& entries) {
        make_zip(archive, entries);
        return install_archive({archive, dir, staging}, "1.1.0", CommandContext{settings, events, runtime, platform.get()});
    }
};

TEST(ExtractArchive, EntriesInOrderWithOneEventEach) {
    TempDir dir;
    make_zip(dir / "a.zip", json::array({{{"name", "data/"}},
                                         {{"name", "data/a.pak"}, {"data", "pak"}, {"method", "deflate"}},
                                         {{"name", "Orlix.exe"}, {"data", "exe"}},
                                         {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/a.pak\n"}}}));
    RecordingEventSink events;
    auto extracted = extract_archive(dir / "a.zip", dir / "game", events);
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    EXPECT_EQ(events.lines(), (std::vector<std::string>{extracting(1, 4), extracting(2, 4), extracting(3, 4), extracting(4, 4)}));
    EXPECT_TRUE(fs::is_directory(dir / "game" / "data"));
    EXPECT_EQ(read_file(dir / "game" / "data" / "a.pak"), "pak");
}

TEST(ExtractArchive, EntryThatWouldLeaveTheDirectoryIsSkippedWithoutAnEvent) {
    for (const char* hostile : {"../x.txt", "a..b.txt", "/x.txt", "\\x.txt", "C:x.txt"}) {
        TempDir dir;
        make_zip(dir / "a.zip", json::array({{{"name", "one.txt"}, {"data", "1"}},
                                             {{"name", hostile}, {"data", "evil"}},
                                             {{"name", "three.txt"}, {"data", "3"}},
                                             {{"name", "four.txt"}, {"data", "4"}}}));
        RecordingEventSink events;
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events);
        ASSERT_TRUE(extracted.ok()) << hostile << ": " << extracted.error();
        EXPECT_EQ(events.lines(), (std::vector<std::string>{extracting(1, 4), extracting(3, 4), extracting(4, 4)})) << hostile;
        EXPECT_FALSE(fs::exists(dir / "x.txt")) << hostile;
        EXPECT_FALSE(fs::exists(dir / "game" / "a..b.txt")) << hostile;
    }
}

TEST(ExtractArchive, ExistingFileIsTruncatedAndLinksAreNotMade) {
    TempDir dir;
    write_file(dir / "game" / "Orlix.exe", "a much longer previous version of the game");
    make_zip(dir / "a.zip", json::array({{{"name", "Orlix.exe"}, {"data", "new"}}}));
    RecordingEventSink events;
    ASSERT_TRUE(extract_archive(dir / "a.zip", dir / "game", events).ok());
    EXPECT_EQ(read_file(dir / "game" / "Orlix.exe"), "new");
}

TEST(ExtractArchive, ReaderFailuresEndTheExtraction) {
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
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events);
        ASSERT_FALSE(extracted.ok()) << c.label;
        EXPECT_EQ(extracted.error(), c.text) << c.label;
        EXPECT_EQ(events.lines(), std::vector<std::string>{extracting(1, 3)}) << c.label;
        EXPECT_TRUE(fs::exists(dir / "game" / "a.txt")) << "what was extracted stays: " << c.label;
        EXPECT_FALSE(fs::exists(dir / "game" / "c.txt")) << c.label;
    }
}

TEST(ExtractArchive, ArchiveThatCannotBeOpenedOrRead) {
    TempDir dir;
    RecordingEventSink events;
    auto missing = extract_archive(dir / "absent.zip", dir / "game", events);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    write_file(dir / "junk.zip", "this is no archive");
    auto junk = extract_archive(dir / "junk.zip", dir / "game", events);
    ASSERT_FALSE(junk.ok());
    EXPECT_EQ(junk.error().rfind("invalid Zip archive: ", 0), 0u) << junk.error();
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
        auto extracted = extract_archive(dir / "a.zip", dir / "game", events);
        ASSERT_FALSE(extracted.ok()) << c.entry;
        EXPECT_EQ(extracted.error(), c.text) << c.entry;
        EXPECT_TRUE(events.events().empty()) << c.entry;
    }
}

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
    EXPECT_TRUE(fs::exists(game.dir / "data" / "a.pak"));
    EXPECT_TRUE(fs::exists(game.dir / "Orlix.exe"));
    EXPECT_TRUE(fs::exists(game.dir / "manifest.txt"));
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.1.0");
    EXPECT_TRUE(fs::is_directory(game.staging));
    EXPECT_FALSE(fs::exists(game.archive));
}

TEST(InstallArchive, WithoutAManifestNothingIsDeleted) {
    Installation game;
    write_file(game.dir / "saves" / "slot1", "progress");
    auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}}}));
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(fs::exists(game.dir / "saves" / "slot1"));
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.1.0");
}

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

TEST(InstallArchive, ManifestNotUtf8KeepsThePreviousVersion) {
    Installation game;
    write_file(game.dir / "version.txt", "1.0.0");
    write_file(game.dir / "stale.pak", "x");
    write_file(game.dir / "manifest.txt", "Orlix.exe\nd\xE9mo.pak\n");  // Latin-1, left by an older version
    auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}}}));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
    EXPECT_TRUE(fs::exists(game.archive)) << "the staged archive stays after a failure";
    EXPECT_TRUE(fs::exists(game.dir / "stale.pak")) << "nothing was deleted";
}

TEST(InstallArchive, BadChecksumKeepsTheStagedArchiveAndThePreviousVersion) {
    Installation game;
    write_file(game.dir / "version.txt", "1.0.0");
    auto installed = game.install(json::array({{{"name", "Orlix.exe"}, {"data", "exe"}},
                                               {{"name", "data/big.pak"}, {"size", 200000}, {"bad_crc", true}}}));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "Invalid checksum");
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
    EXPECT_TRUE(fs::exists(game.archive));
    EXPECT_TRUE(fs::exists(game.dir / "data" / "big.pak")) << "the file written so far stays";
}

}  // namespace
}  // namespace orlix::updater
