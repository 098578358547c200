// The studio's delta archives, made from two real trees and installed by the
// launcher's own delta road over the older one.

#include <gtest/gtest.h>

#include <random>

#include "base/sha256.hpp"
#include "commands/updater/delta_install.hpp"
#include "delta/delta_index.hpp"
#include "support/recording_event_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "tools/publish/trees/delta_archive.hpp"
#include "tools/publish/trees/previous_tree.hpp"
#include "support/zip_maker.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;
using Tree = std::map<std::string, std::string>;

// A std::mt19937 with a fixed seed gives the same sequence on every platform, so equal size and
// seed mean equal bytes in every run. The bytes hardly compress and two seeds share no useful
// runs, so archive sizes in the tests follow from what was edited and not from lucky matches.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// The list comes out sorted by path, because Tree is a std::map. Each entry holds the path, the
// size in bytes and the SHA-256 in hex, all taken from memory, so the list goes stale as soon as
// the tree is edited.
FileList file_list(const Tree& tree) {
    FileList list;
    for (const auto& [path, bytes] : tree) {
        Sha256 hash;
        hash.update(bytes);
        list.push_back({path, bytes.size(), to_hex(hash.finish())});
    }
    return list;
}

// Files are written over, but a file on disk that the tree does not name stays. A caller that
// wants an exact copy has to remove the extras itself.
void write_tree(const fs::path& dir, const Tree& tree) {
    for (const auto& [path, bytes] : tree) write_file(dir / path, bytes);
}

// The trees in memory, their lists and the two folders on disk describe the same versions and must
// be changed together: a test that edits current has to rebuild current_list and write build again
// before it calls make.
struct Step {
    TempDir root;
    Tree previous;
    Tree current;
    FileList previous_list;
    FileList current_list;

    Step() {
        previous = {{"Orlix.exe", noise(400'000, 1)},
                    {"data/world.pak", noise(3'000'000, 2)},
                    {"data/same.pak", noise(100'000, 3)},
                    {"data/small.txt", "a small file\n"},
                    {"data/old.txt", "removed in the new version\n"}};
        current = previous;
        std::string& pak = current["data/world.pak"];
        // The 500 bytes are replaced in place. The 10,000 inserted at 2,000,000 then push the last
        // 1,000,000 bytes back and make the pack 3,010,000 long, so a delta has to find old bytes
        // at a new offset.
        pak.replace(1'000'000, 500, noise(500, 4));
        pak.insert(2'000'000, noise(10'000, 5));
        std::string& exe = current["Orlix.exe"];
        // Flips the lowest bit at 500, 50,500 and so on up to 350,500: eight single-byte changes
        // that leave the length at 400,000.
        for (std::size_t at = 500; at < exe.size(); at += 50'000) exe[at] ^= 1;
        current["data/small.txt"] = "a small file, changed\n";
        current["data/new.bin"] = noise(20'000, 6);
        current.erase("data/old.txt");
        // Both lists are made after the last edit, since they carry the sizes and hashes of the
        // finished trees.
        previous_list = file_list(previous);
        current_list = file_list(current);
        write_tree(root / "previous", previous);
        write_tree(root / "build", current);
    }

    // One path per line in map order. It names neither manifest.txt nor version.txt, so
    // data/old.txt is simply absent from it.
    std::string manifest() const {
        std::string text;
        for (const auto& [path, bytes] : current) text += path + "\n";
        return text;
    }

    // The input points at this object's own lists and its callback captures this, so it is used
    // within the call and not kept. Calls on one Step share a scratch folder and differ in the
    // output path.
    Result<DeltaArchive> make(const fs::path& out) const {
        DeltaArchiveInput input;
        input.from_version = "1.0.0";
        input.to_version = "1.1.0";
        input.previous = &previous_list;
        input.previous_dir = root / "previous";
        input.current = &current_list;
        input.current_dir = root / "build";
        input.manifest = manifest();
        // As if the patch archive stored every file: a delta must be under half of it.
        input.patch_bytes = [this](const std::string& path) { return current.at(path).size(); };
        input.scratch = root / "scratch";
        return make_delta_archive(input, out);
    }
};

TEST(PublishDeltaArchive, InstallsOverThePreviousVersionByteForByte) {
    Step step;
    const fs::path archive = step.root / "1.1.0.delta.zip";
    auto made = step.make(archive);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made->deltas, 2u) << "the pack and the executable";
    // data/same.pak is unchanged and is in neither count.
    EXPECT_EQ(made->wholes, 3u) << "the small file, the new file and manifest.txt";
    EXPECT_EQ(made->size, fs::file_size(archive));
    // At least 30,500 bytes of new noise have to travel: 500 replaced, 10,000 inserted and 20,000
    // in data/new.bin. The limit leaves room above that, yet fails if the pack or the executable
    // were stored whole.
    EXPECT_LT(made->size, 200'000u) << "3.5 MB changed in a few places";
    EXPECT_FALSE(fs::exists(step.root / "scratch"));
    // The bytes of every file the archive brings: 3,010,000 + 400,000 + 22 + 20,000, and 67 for
    // the manifest, which makes 3,430,089. The unchanged data/same.pak does not count.
    std::uint64_t made_bytes = step.manifest().size() + step.current["data/world.pak"].size() +
                               step.current["Orlix.exe"].size() + step.current["data/small.txt"].size() +
                               step.current["data/new.bin"].size();
    // The room is the archive's own size plus the full size of the files made from it, not the
    // size of their deltas.
    EXPECT_EQ(made->room, made->size + made_bytes);

    auto opened = zip::ZipArchive::open(archive);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_FALSE(opened->entries().empty());
    // The index has to be the first entry of the archive, not merely somewhere in it.
    EXPECT_EQ(opened->entries().front().name, delta::index_entry_name);

    // The launcher's road over a copy of the previous version.
    const fs::path game = step.root / "game";
    write_tree(game, step.previous);
    // The version on disk agrees with the "1.0.0" handed to the installer below as the version it
    // starts from.
    write_file(game / "version.txt", "1.0.0");
    fs::create_directories(game / ".patch_tmp");
    fs::copy_file(archive, game / ".patch_tmp" / "1.1.0.delta.zip");
    test::RecordingEventSink events;
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;
    const auto done = updater::install_delta_archive(
        {game / ".patch_tmp" / "1.1.0.delta.zip", game, game / ".patch_tmp", "1.0.0", "1.1.0"},
        CommandContext{settings, events, runtime, platform.get()});
    ASSERT_EQ(done.end, updater::DeltaInstall::End::Installed) << done.text;
    Tree installed;
    for (const auto& [name, content] : test::snapshot_tree(game)) {
        // Directories, the launcher's records and its work folder are no part of the tree. All
        // else is kept, so a data/old.txt left behind would be an extra key and fail the
        // comparison.
        if (content == "<dir>" || name == "version.txt" || name == "manifest.txt" || name.rfind(".patch_tmp", 0) == 0) {
            continue;
        }
        installed[name] = content;
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of noise on a failure.
    EXPECT_TRUE(installed == step.current);
    EXPECT_EQ(read_file(game / "manifest.txt"), step.manifest());
}

TEST(PublishDeltaArchive, TheSameTreesGiveTheSameBytes) {
    Step step;
    auto first = step.make(step.root / "first.zip");
    auto second = step.make(step.root / "second.zip");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->sha256, second->sha256);
    // The whole archive must match, so a clock time or a file order that varies between runs would
    // show here even with equal contents.
    EXPECT_TRUE(read_file(step.root / "first.zip") == read_file(step.root / "second.zip"));
}

TEST(PublishDeltaArchive, AFileWhoseDeltaIsNotClearlySmallerGoesWhole) {
    Step step;
    step.current["data/world.pak"] = noise(3'000'000, 99);  // nothing in common with before
    step.current_list = file_list(step.current);
    // The build folder is written again so that its bytes agree with the new list. The previous
    // folder keeps the old pack, which leaves the delta nothing to copy from.
    write_tree(step.root / "build", step.current);
    auto made = step.make(step.root / "out.zip");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(made->deltas, 1u) << "only the executable";
    // The pack joins data/small.txt, data/new.bin and manifest.txt.
    EXPECT_EQ(made->wholes, 4u);
}

TEST(PublishPreviousTree, APreviousBuildMustHoldExactlyThePublishedFiles) {
    Step step;
    const fs::path dir = step.root / "previous";
    // The untouched folder passes first, so each refusal below comes from the one change its case
    // makes.
    ASSERT_TRUE(check_previous_build(dir, "1.0.0", step.previous_list, 0).ok());
    struct Case {
        const char* label;
        std::function<void()> change;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a file changed", [&] { write_file(dir / "data/small.txt", "edited since\n"); }, "\"data/small.txt\" differs"},
        {"a file missing", [&] { fs::remove(dir / "data/old.txt"); }, "\"data/old.txt\" is missing"},
        {"a file more", [&] { write_file(dir / "data/extra.txt", "x"); }, "\"data/extra.txt\" is not in its file list"},
    };
    for (const Case& c : cases) {
        // Undoes the case before: writing the tree restores an edited or removed file, but the
        // extra file has to be removed by hand. fs::remove returns false for a file that is not
        // there, so the first round is no special case.
        write_tree(dir, step.previous);
        fs::remove(dir / "data/extra.txt");
        c.change();
        auto checked = check_previous_build(dir, "1.0.0", step.previous_list, 0);
        ASSERT_FALSE(checked.ok()) << c.label;
        EXPECT_EQ(checked.error(), "The previous build " + dir.string() + " is not version 1.0.0 as published: " + c.why +
                                       ".")
            << c.label;
    }
}

TEST(PublishPreviousTree, AVersionIsRebuiltFromTheStoresArchives) {
    TempDir root;
    const fs::path archives = root / "windows";
    fs::create_directories(archives);
    test::make_zip(archives / "1.0.0.base.zip",
                   nlohmann::json::array({{{"name", "Orlix.exe"}, {"data", "game 1.0.0"}},
                                          {{"name", "data/a.pak"}, {"data", "pak a"}},
                                          {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/a.pak\n"}}}));
    // The patch's manifest drops data/a.pak, which the base brought. The rebuild has to remove
    // that file, as the archive itself says nothing else about it.
    test::make_zip(archives / "1.1.0.patch.zip",
                   nlohmann::json::array({{{"name", "Orlix.exe"}, {"data", "game 1.1.0"}},
                                          {{"name", "manifest.txt"}, {"data", "Orlix.exe\n"}}}));
    updater::VersionHistory history;
    history.latest_version = "1.1.0";
    history.current_base = "1.0.0";
    history.versions = {{"1.0.0", "base", ""}, {"1.1.0", "patch", "1.0.0"}};
    const FileList files = file_list({{"Orlix.exe", "game 1.1.0"}});
    std::vector<std::string> fetched;
    // Stands in for the download: the last part of the address picks the archive in the local
    // folder, and each request is noted. The lambda holds references to fetched and archives, so
    // both must outlive the input.
    RebuildInput input{history, "1.1.0", files, [&](const std::string& url) -> Result<fs::path> {
                           fetched.push_back(url);
                           return archives / fs::path(url).filename();
                       }, root / "scratch" / "tree", 0};
    test::RecordingEventSink events;
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;
    const CommandContext context{settings, events, runtime, platform.get()};
    auto rebuilt = rebuild_previous_version(input, context);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
    EXPECT_EQ(read_file(root / "scratch/tree/Orlix.exe"), "game 1.1.0");
    EXPECT_FALSE(fs::exists(root / "scratch/tree/data/a.pak"));
    EXPECT_FALSE(fs::exists(root / "scratch/tree/.patch_tmp"));
    // One request for the base and one for the patch on top of it.
    EXPECT_EQ(fetched.size(), 2u);

    const FileList other = file_list({{"Orlix.exe", "another game"}});
    // The same archives go into a fresh folder, and only the expected list differs. The rebuilt
    // tree is thus held to the published hashes and not just to having unpacked.
    auto refused = rebuild_previous_version(RebuildInput{history, "1.1.0", other, input.archive_file, root / "t2", 0},
                                            context);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The store cannot rebuild version 1.1.0: \"Orlix.exe\" differs.");
}

}  // namespace
}  // namespace orlix::publish
