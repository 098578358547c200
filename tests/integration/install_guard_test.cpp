// The guard that keeps an update from deleting a player's other files.

#include "commands/updater/install_guard.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Builds one directory per table row and checks whether the guard lets an update run there. An
// empty directory passes, as does one with Orlix.exe, .patch_tmp or both version.txt and
// manifest.txt at its top level. One record without the other is not enough, and names must match
// in letter case.
TEST(InstallGuard, WhichDirectoriesMayBeUpdated) {
    struct Case {
        const char* label;
        std::vector<std::string> files;  // a trailing "/" makes a directory
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"empty", {}, true},
        {"holds the game", {"Orlix.exe", "data/a.pak", "saves/slot1"}, true},
        {"both records among other files", {"version.txt", "manifest.txt", "notes.txt"}, true},
        {"both records alone", {"version.txt", "manifest.txt"}, true},
        {"Orlix.exe alone", {"Orlix.exe"}, true},
        {"only an interrupted run's staging", {".patch_tmp/1.0.0.zip"}, true},
        {"an empty staging directory and other files", {".patch_tmp/", "notes.txt"}, true},
        {"Orlix.exe as a directory still counts", {"Orlix.exe/", "x"}, true},
        {"a lone version.txt among other files", {"version.txt", "notes.txt"}, false},
        {"a lone manifest.txt among other files", {"manifest.txt", "notes.txt"}, false},
        {"a lone version.txt", {"version.txt"}, false},
        {"a lone manifest.txt", {"manifest.txt"}, false},
        {"the records in a subdirectory", {"sub/version.txt", "sub/manifest.txt"}, false},
        {"a folder of other games", {"OtherGame/game.exe", "photo.jpg"}, false},
        {"a single foreign file", {"notes.txt"}, false},
        {"an empty subdirectory", {"sub/"}, false},
        {"letter case differs", {"orlix.exe"}, false},
    };
    for (const auto& c : cases) {
        // A new directory for each row, so that files of one case cannot decide the next.
        TempDir dir;
        for (const auto& name : c.files) {
            // back() needs a name that is not empty. ".patch_tmp/" becomes a directory, while
            // ".patch_tmp/1.0.0.zip" goes to write_file below.
            if (name.back() == '/') {
                fs::create_directories(dir / name);
                continue;
            }
            write_file(dir / name, "x");
        }
        auto checked = check_install_directory(dir.path());
        EXPECT_EQ(checked.ok(), c.allowed) << c.label;
        // The error is read only after a refusal, since a passed check holds none.
        if (!c.allowed) {
            EXPECT_EQ(checked.error(), foreign_directory_text) << c.label;
        }
    }
}

// The guard refuses only directories with foreign content. A path whose parents are missing too,
// or one that names a file, passes here.
TEST(InstallGuard, MissingDirectoryOrAFileInItsPlaceIsLeftToTheRun) {
    TempDir dir;
    EXPECT_TRUE(check_install_directory(dir / "not" / "yet").ok());
    write_file(dir / "file", "x");
    EXPECT_TRUE(check_install_directory(dir / "file").ok());
}

}  // namespace
}  // namespace orlix::updater
