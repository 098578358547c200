// The clean-up against the game's file list, on real files.

#include "commands/updater/unlisted_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/name_key.hpp"
#include "support/temp_dir.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Builds the keep set from the manifest text and pairs it with the three paths that have to
// survive without being listed: the .patch_tmp directory, version.txt and manifest.txt.
Status clean(const fs::path& dir, std::string_view manifest) {
    auto keep = keep_set_from_manifest(manifest, dir, platform::name_key);
    EXPECT_TRUE(keep.ok());
    const CleanupScope scope{*keep, dir / ".patch_tmp", dir / "version.txt", dir / "manifest.txt"};
    return remove_unlisted_files(dir, scope);
}

TEST(UnlistedFiles, RemovesWhatTheListDoesNotName) {
    TempDir dir;
    // The names fall into three groups: Orlix.exe and data/a.pak are in the list, version.txt,
    // manifest.txt and the .patch_tmp files are spared by the scope, and data/old.pak and
    // deep/er/stale.bin are covered by neither.
    for (const char* name : {"Orlix.exe", "data/a.pak", "data/old.pak", "version.txt", "manifest.txt",
                             ".patch_tmp/1.0.0.zip", ".patch_tmp/update.lock", "deep/er/stale.bin"}) {
        write_file(dir / name, "x");
    }
    fs::create_directories(dir / "cache");
    // A directory can be removed only once it is empty, so "deep" disappears only if both the
    // emptied deep/er and this one go first.
    fs::create_directories(dir / "deep" / "empty");

    // The CRLF endings matter: a name that kept its \r would match nothing on disk, and both
    // listed files would be deleted.
    auto cleaned = clean(dir.path(), "Orlix.exe\r\ndata/a.pak\r\n");
    ASSERT_TRUE(cleaned.ok()) << cleaned.error();

    for (const char* kept : {"Orlix.exe", "data/a.pak", "version.txt", "manifest.txt", ".patch_tmp/1.0.0.zip",
                             ".patch_tmp/update.lock"}) {
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    }
    for (const char* gone : {"data/old.pak", "cache", "deep"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;
}

TEST(UnlistedFiles, ManifestCaseMustMatchTheDisk) {
    TempDir dir;
    write_file(dir / "data" / "a.pak", "x");
    write_file(dir / "data" / "b.pak", "x");
    // The first line differs from data/a.pak only in case and so does not protect it. The second
    // matches data/b.pak although it is written with a backslash.
    ASSERT_TRUE(clean(dir.path(), "Data/A.pak\ndata\\b.pak\n").ok());
    EXPECT_FALSE(fs::exists(dir / "data" / "a.pak"));
    EXPECT_TRUE(fs::exists(dir / "data" / "b.pak"));
}

TEST(UnlistedFiles, NeverFollowsALinkOutOfTheDirectory) {
    TempDir outside;
    write_file(outside / "precious.doc", "player's own");
    write_file(outside / "sub" / "more.doc", "player's own");
    TempDir dir;
    write_file(dir / "Orlix.exe", "x");
    // Neither link is in the list, so this also shows that a link is spared even when unlisted.
    // Following linked_dir would put precious.doc and sub/more.doc up for deletion.
    fs::create_directory_symlink(outside.path(), dir / "linked_dir");
    fs::create_symlink(outside / "precious.doc", dir / "linked_file");

    ASSERT_TRUE(clean(dir.path(), "Orlix.exe\n").ok());
    EXPECT_TRUE(fs::exists(outside / "precious.doc"));
    EXPECT_TRUE(fs::exists(outside / "sub" / "more.doc"));
    EXPECT_TRUE(fs::is_symlink(dir / "linked_dir")) << "links are left alone, not deleted";
    EXPECT_TRUE(fs::is_symlink(dir / "linked_file"));
}

// The moment between the listing's "a directory" and the walk entering it is
// where a path-based walk would follow a link swapped in; the walk by handles
// finds the link when it opens the name and leaves it alone.
TEST(UnlistedFiles, ADirectorySwappedForALinkDuringTheWalkIsNotEntered) {
    struct Case {
        const char* label;
        void (*swap_in)(const fs::path& link, const fs::path& outside);
    };
    // The targets differ in what opening the name would yield if the link were followed: a
    // directory with files to lose, a plain file, or nothing at all.
    const std::vector<Case> cases = {
        {"a link to a directory outside",
         [](const fs::path& link, const fs::path& outside) { fs::create_directory_symlink(outside / "folder", link); }},
        {"a link to a file outside",
         [](const fs::path& link, const fs::path& outside) { fs::create_symlink(outside / "old.pak", link); }},
        {"a link to a missing name",
         [](const fs::path& link, const fs::path& outside) { fs::create_symlink(outside / "missing", link); }},
    };
    for (const auto& c : cases) {
        TempDir outside;
        write_file(outside / "old.pak", "the player's own");
        // Has the same name as the stale data/old.pak, so deleting by path after the swap would
        // hit this file through the link.
        write_file(outside / "folder" / "old.pak", "the player's own");
        write_file(outside / "folder" / "sub" / "more.pak", "the player's own");
        TempDir dir;
        write_file(dir / "Orlix.exe", "x");
        write_file(dir / "data" / "old.pak", "stale");

        auto keep = keep_set_from_manifest("Orlix.exe\n", dir.path(), platform::name_key);
        ASSERT_TRUE(keep.ok());
        int swaps = 0;
        CleanupScope scope{*keep, dir / ".patch_tmp", dir / "version.txt", dir / "manifest.txt"};
        // Runs inside remove_unlisted_files and ignores every directory but data. The captures by
        // reference hold because the call ends within this loop pass.
        scope.before_entering = [&](const fs::path& entering) {
            if (entering != dir / "data") return;
            ++swaps;
            // The real directory has to give up its name before a link can take it. For a
            // directory /tmp/abc it moves to /tmp/abc-moved, a sibling outside the tree being
            // cleaned.
            fs::rename(dir / "data", dir.path().parent_path() / (dir.path().filename().string() + "-moved"));
            c.swap_in(dir / "data", outside.path());
        };

        auto cleaned = remove_unlisted_files(dir.path(), scope);
        // The moved directory lies outside dir, so it is removed by hand, and before the assertion
        // that could leave the test early.
        fs::remove_all(dir.path().parent_path() / (dir.path().filename().string() + "-moved"));
        ASSERT_TRUE(cleaned.ok()) << c.label << ": " << cleaned.error();
        // Without this count, a hook that never fired for data would leave the checks on the
        // outside files passing without any swap.
        EXPECT_EQ(swaps, 1) << c.label;
        EXPECT_TRUE(fs::exists(outside / "old.pak")) << c.label;
        EXPECT_TRUE(fs::exists(outside / "folder" / "old.pak")) << c.label;
        EXPECT_TRUE(fs::exists(outside / "folder" / "sub" / "more.pak")) << c.label;
        // is_symlink looks at the link itself; exists would follow it and report false for the
        // case whose target is missing.
        EXPECT_TRUE(fs::is_symlink(dir / "data")) << "the swapped-in link is left alone: " << c.label;
        EXPECT_TRUE(fs::exists(dir / "Orlix.exe")) << c.label;
    }
}

TEST(UnlistedFiles, AFileThatCannotBeDeletedFailsWithTheSystemText) {
    if (geteuid() == 0) GTEST_SKIP() << "root may delete from a read-only directory";
    TempDir dir;
    write_file(dir / "locked" / "stale.bin", "x");
    // Read and execute let the walk list the directory and reach stale.bin, but deleting an entry
    // needs write permission on the directory that holds it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    auto cleaned = clean(dir.path(), "");
    // Restored before the assertions, so that a failing one does not leave a locked directory
    // behind.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    ASSERT_FALSE(cleaned.ok());
    EXPECT_EQ(cleaned.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace orlix::updater
