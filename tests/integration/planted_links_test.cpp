// A whole download_update over an installation directory in which a link was
// planted, for every place the run writes: nothing outside may change.

#include <gtest/gtest.h>

#include <map>

#include "commands/updater/update_run.hpp"
#include "support/content_store.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ContentStore;
using test::RecordingEventSink;
using test::TempDir;
using test::snapshot_tree;
using test::read_file;
using test::write_file;

// Plants a symbolic link at one place inside a throwaway installation, runs a whole update over
// it, and compares a snapshot of the outside directory from before the run with one from after.
// The table of write paths pairs each place with the outcome expected there, and the first test
// crosses it with the three kinds of target. The two later tests swap in an archive of their own
// to reach a link named by a directory entry and a link two levels down. The order matters: build
// the setup, replace the archive if wanted, plant, snapshot, run, compare.
enum class LinkTo { OutsideFile, OutsideDirectory, MissingOutside };

const char* label(LinkTo kind) {
    switch (kind) {
        case LinkTo::OutsideFile: return "a file outside";
        case LinkTo::OutsideDirectory: return "a directory outside";
        case LinkTo::MissingOutside: return "a missing name outside";
    }
    // The switch names all three enumerators, so this only gives the function a value on every
    // path.
    return "";
}

// Replaced means the run succeeds and real files stand where the link was, or the staging
// directory is gone with it. Refused means the run fails and the link stays as planted.
enum class Outcome { Replaced, Refused };

struct WritePath {
    const char* planted;  // where the link is planted, below the installation directory
    Outcome outcome;
};

// The places a run writes to: the archive's own file, an entry below a
// directory, the version record, the staging directory, the staged archive
// and the lock file.
const std::vector<WritePath> write_paths = {
    {"Orlix.exe", Outcome::Replaced},
    {"data", Outcome::Refused},
    {"version.txt", Outcome::Replaced},
    {".patch_tmp", Outcome::Refused},
    {".patch_tmp/1.0.0.zip", Outcome::Replaced},
    {".patch_tmp/update.lock", Outcome::Replaced},
};

// An installation of 0.9.0 (before currentBase 1.0.0), so the run installs the
// base archive over it.
struct PlantedRun {
    TempDir root;
    // Both paths are built from root, so root has to be declared before them; members are
    // initialised in declaration order.
    fs::path outside = root / "outside";
    fs::path game = root / "game";
    ContentStore store;

    PlantedRun() {
        // Text that sorts before 1.0.0, should version.txt be read through a link.
        write_file(outside / "precious.txt", "0 the player's own file");
        write_file(outside / "folder" / "inside.txt", "also the player's");
        write_file(game / "Orlix.exe", "game 0.9.0");
        write_file(game / "version.txt", "0.9.0");
        write_file(game / "manifest.txt", "Orlix.exe\n");
        store.set_catalogue(test::catalogue_json("1.0.0", "1.0.0", {{"1.0.0", "base"}}));
        // One entry lies at the top and one below data/, so a link planted at "data" stands in the
        // way of data/x.pak while Orlix.exe can still be written.
        store.put_archive("1.0.0.base.zip",
                          test::make_zip_bytes(json::array({
                              {{"name", "Orlix.exe"}, {"data", "game 1.0.0"}},
                              {{"name", "data/x.pak"}, {"data", "pak"}, {"method", "deflate"}},
                              {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/x.pak\n"}},
                          })));
    }

    // Puts the link in place of whatever the constructor left there. The parent is created first
    // because .patch_tmp does not exist before a run, and the old file is removed because a
    // symlink cannot be made over an existing name. A missing name is fine for fs::remove, but a
    // directory with content would make it throw.
    void plant(const fs::path& where, LinkTo kind) {
        const fs::path link = game / where;
        fs::create_directories(link.parent_path());
        fs::remove(link);
        switch (kind) {
            case LinkTo::OutsideFile: fs::create_symlink(outside / "precious.txt", link); break;
            case LinkTo::OutsideDirectory: fs::create_directory_symlink(outside / "folder", link); break;
            // A dangling link: its parent directory exists, so a write that followed the link
            // would create outside/missing.
            case LinkTo::MissingOutside: fs::create_symlink(outside / "missing", link); break;
        }
    }

    // Each call builds its own event sink, platform and runtime, so nothing but the directory and
    // the store carries over. The events are dropped; tests judge by the Status and the files.
    Status run() {
        RecordingEventSink events;
        platform::SystemPlatform platform;
        Runtime runtime;
        const Settings settings = store.settings();
        return download_update(game, CommandContext{settings, events, runtime, platform.get()});
    }
};

TEST(PlantedLinks, NothingOutsideChangesWhereverALinkIsPlanted) {
    for (const WritePath& path : write_paths) {
        for (LinkTo kind : {LinkTo::OutsideFile, LinkTo::OutsideDirectory, LinkTo::MissingOutside}) {
            const std::string what = std::string(path.planted) + " as a link to " + label(kind);
            // Six places times three targets give 18 runs, each over a new installation, because a
            // run changes the game directory.
            PlantedRun setup;
            setup.plant(path.planted, kind);
            const auto outside_before = snapshot_tree(setup.outside);

            const Status outcome = setup.run();

            EXPECT_EQ(snapshot_tree(setup.outside), outside_before) << what;
            // symlink_status looks at the name itself, so even a dangling link left there would
            // count as existing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(setup.outside / "missing"))) << what;
            const fs::path planted = setup.game / path.planted;
            if (path.outcome == Outcome::Refused) {
                // A failed ASSERT ends the whole test, not just this combination; it guards the
                // reading of error() below.
                ASSERT_FALSE(outcome.ok()) << what;
                EXPECT_EQ(outcome.error(), "The install directory holds a link at \"" + std::string(path.planted) +
                                               "\"; the update does not write through links.")
                    << what;
                EXPECT_TRUE(fs::is_symlink(planted)) << "the link stays: " << what;
                // The record still names the old version, so a refused run does not pass for an
                // installed one.
                EXPECT_EQ(read_file(setup.game / "version.txt"), "0.9.0") << what;
                continue;
            }
            ASSERT_TRUE(outcome.ok()) << what << ": " << outcome.error();
            EXPECT_EQ(read_file(setup.game / "version.txt"), "1.0.0") << what;
            EXPECT_EQ(read_file(setup.game / "Orlix.exe"), "game 1.0.0") << what;
            EXPECT_EQ(read_file(setup.game / "data" / "x.pak"), "pak") << what;
            // Reading through a link would satisfy the content checks above, so these two look at
            // the names themselves.
            EXPECT_FALSE(fs::is_symlink(setup.game / "Orlix.exe")) << what;
            EXPECT_FALSE(fs::is_symlink(setup.game / "version.txt")) << what;
            EXPECT_FALSE(fs::exists(fs::symlink_status(setup.game / ".patch_tmp"))) << what;
        }
    }
}

TEST(PlantedLinks, ADirectoryEntryThatIsALinkIsRefused) {
    PlantedRun setup;
    // The trailing "/" makes "saves/" a directory entry. A check that followed links would find a
    // directory already there and accept it, which is why this case stands apart from files below
    // a directory.
    setup.store.put_archive("1.0.0.base.zip", test::make_zip_bytes(json::array({
                                                  {{"name", "Orlix.exe"}, {"data", "game 1.0.0"}},
                                                  {{"name", "saves/"}},
                                              })));
    setup.plant("saves", LinkTo::OutsideDirectory);
    const auto outside_before = snapshot_tree(setup.outside);
    const Status outcome = setup.run();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "The install directory holds a link at \"saves\"; the update does not write through links.");
    EXPECT_EQ(snapshot_tree(setup.outside), outside_before);
    // Orlix.exe comes before saves/ in the archive, so it is already the new one when the refusal
    // comes, and it is not rolled back.
    EXPECT_EQ(read_file(setup.game / "Orlix.exe"), "game 1.0.0") << "entries before it stay written";
}

TEST(PlantedLinks, ALinkDeeperDownIsRefusedWithItsPath) {
    PlantedRun setup;
    setup.store.put_archive("1.0.0.base.zip", test::make_zip_bytes(json::array({
                                                  {{"name", "data/maps/x.map"}, {"data", "map"}},
                                              })));
    fs::create_directories(setup.game / "data");
    setup.plant("data/maps", LinkTo::OutsideDirectory);
    const auto outside_before = snapshot_tree(setup.outside);
    const Status outcome = setup.run();
    ASSERT_FALSE(outcome.ok());
    // The message names the link, data/maps, and neither its real parent data nor the entry
    // data/maps/x.map that led there.
    EXPECT_EQ(outcome.error(),
              "The install directory holds a link at \"data/maps\"; the update does not write through links.");
    EXPECT_EQ(snapshot_tree(setup.outside), outside_before);
}

}  // namespace
}  // namespace orlix::updater
