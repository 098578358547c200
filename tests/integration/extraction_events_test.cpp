// One archive installed whole and failing at several entries, compared with a
// recording (tests/fixtures/updater/extraction_events.txt): the event lines,
// the outcome and what is on disk afterwards. A change to how extraction works
// inside must leave every line of it as it was.
//
// ORLIX_RECORD_FIXTURES=1 writes the recording anew instead of comparing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/updater/install_archive.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_maker.hpp"
#include "zip/crc32.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::RecordingEventSink;
using test::TempDir;
using test::write_file;

const fs::path recording = fs::path(ORLIX_FIXTURES_DIR) / "updater" / "extraction_events.txt";

// Large entries span several of the extraction's blocks and wrap its ring;
// small and empty ones share a block; one entry is skipped; one file's
// directory has no entry of its own.
json game_archive() {
    return json::array({
        {{"name", "data/"}},
        {{"name", "data/small.txt"}, {"data", "a small config"}, {"method", "deflate"}},
        {{"name", "data/empty.bin"}, {"data", ""}},
        {{"name", "../outside.txt"}, {"data", "skipped"}},
        {{"name", "data/maps/"}},
        {{"name", "data/maps/big.pak"}, {"size", (5 << 20) + 12345}},
        {{"name", "data/maps/level.dat"}, {"words", 400000}, {"method", "deflate"}},
        {{"name", "Orlix.exe"}, {"size", 300000}, {"method", "deflate"}},
        {{"name", "sounds/a.ogg"}, {"size", (2 << 20) + 1}, {"method", "deflate"}},
        {{"name", "sounds/b.ogg"}, {"size", 4096}},
        {{"name", "manifest.txt"},
         {"data", "Orlix.exe\ndata/small.txt\ndata/empty.bin\ndata/maps/big.pak\ndata/maps/level.dat\n"
                  "sounds/a.ogg\nsounds/b.ogg\n"}},
    });
}

json with_change(json entries, const std::string& name, const json& change) {
    for (auto& entry : entries) {
        if (entry["name"] == name) entry.update(change);
    }
    return entries;
}

struct Case {
    std::string label;
    json entries;
    const char* in_the_way;  // a file put where the archive needs a directory, or nullptr
};

std::vector<Case> cases() {
    return {
        {"complete", game_archive(), nullptr},
        {"bad checksum on a large stored entry", with_change(game_archive(), "data/maps/big.pak", {{"bad_crc", true}}),
         nullptr},
        {"deflate data ending in the middle",
         with_change(game_archive(), "data/maps/level.dat", {{"truncate", true}}), nullptr},
        {"corrupt deflate data", with_change(game_archive(), "sounds/a.ogg", {{"corrupt", true}}), nullptr},
        {"unsupported method after large entries", with_change(game_archive(), "Orlix.exe", {{"raw_method", 98}}),
         nullptr},
        {"a file in the way of a directory", game_archive(), "sounds"},
    };
}

std::string crc_text(const std::string& bytes) {
    const auto crc = zip::crc32_update(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

// Every name below the installation directory: directories, and files with
// their size and CRC-32. The staged archive is named only: its bytes depend on
// the compressor that made it.
std::vector<std::string> disk_state(const fs::path& dir) {
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), dir).generic_string();
        if (it->is_directory()) {
            lines.push_back("dir " + name);
        } else if (name.rfind(".patch_tmp/", 0) == 0) {
            lines.push_back("staged " + name);
        } else {
            const std::string bytes = read_file(it->path());
            lines.push_back("file " + name + " " + std::to_string(bytes.size()) + " " + crc_text(bytes));
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string run_case(const Case& c) {
    TempDir root;
    const fs::path dir = root / "game";
    const fs::path staging = dir / ".patch_tmp";
    const fs::path archive = staging / "1.1.0.zip";
    fs::create_directories(staging);
    write_file(dir / "version.txt", "1.0.0");
    write_file(dir / "stale.pak", "left from 1.0.0");
    if (c.in_the_way) write_file(dir / c.in_the_way, "a file in the way");
    test::make_zip(archive, c.entries);

    RecordingEventSink events;
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;
    const Status outcome =
        install_archive({archive, dir, staging}, "1.1.0", CommandContext{settings, events, runtime, platform.get()});

    std::ostringstream text;
    text << "== " << c.label << "\n";
    for (const auto& line : events.lines()) text << "event " << line << "\n";
    text << "outcome " << (outcome.ok() ? "ok" : "failed: " + outcome.error()) << "\n";
    for (const auto& line : disk_state(dir)) text << line << "\n";
    return text.str();
}

TEST(ExtractionEvents, SameEventsOutcomeAndDiskAsRecorded) {
    std::string all;
    std::vector<std::string> blocks;
    for (const auto& c : cases()) {
        blocks.push_back(run_case(c));
        all += blocks.back();
    }
    const char* record = std::getenv("ORLIX_RECORD_FIXTURES");
    if (record && std::string(record) == "1") {
        fs::create_directories(recording.parent_path());
        std::ofstream(recording, std::ios::binary) << all;
        GTEST_SKIP() << "recorded " << recording;
    }
    const std::string expected = read_file(recording);
    ASSERT_FALSE(expected.empty()) << "no recording at " << recording;
    // Case by case, so that a difference names its case.
    std::size_t at = 0;
    for (const auto& block : blocks) {
        const std::size_t next = expected.find("\n== ", at);
        const std::string expected_block = expected.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
        EXPECT_EQ(block, expected_block);
        at = next == std::string::npos ? expected.size() : next + 1;
    }
    EXPECT_EQ(at, expected.size()) << "the recording holds cases this test no longer runs";
}

}  // namespace
}  // namespace orlix::updater
