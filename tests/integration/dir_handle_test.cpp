// Working below a directory by handles, on real files with real links.

#include "platform/dir_handle.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>

#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"

// No file system here breaks a listing off on demand, so the C library's
// readdir is wrapped: armed, it fails with EIO once after a number of entries,
// as a failing disk or a network file system would.
namespace readdir_fault {
// Counts the entries still to be delivered before the next failure. The wrapper sets it back to -1
// as it fails, so arming it once gives one failure and later listings run normally.
std::atomic<int> entries_before_failure{-1};  // -1: never fails
}  // namespace readdir_fault

// Defined with C linkage in the test program, this function is found before the C library's own.
// Other directory reads in the process may come through it too, so a test arms the counter right
// before the listing it means to break.
extern "C" struct dirent* readdir(DIR* stream) {
    using Real = struct dirent* (*)(DIR*);
    // RTLD_NEXT looks for the next definition after this one, which is the C library's. A lookup
    // that found this wrapper again would recurse without end. The static keeps the lookup to the
    // first call.
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
    const int left = readdir_fault::entries_before_failure.load();
    // readdir returns null both at the end of a directory and on an error, and only errno tells
    // them apart. Without EIO this would look like a complete but short listing.
    if (left == 0) {
        readdir_fault::entries_before_failure = -1;
        errno = EIO;
        return nullptr;
    }
    // Armed with 2, the count goes 2, 1, 0 over two calls that are passed on, and the third call
    // fails.
    if (left > 0) readdir_fault::entries_before_failure = left - 1;
    return real(stream);
}

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::snapshot_tree;
using test::write_file;

// A directory outside the tree that links lead to: a file, a directory, and a
// name that does not exist (a write through a link to it would create it).
struct Outside {
    // Declared first because the three paths below are built from it, and members are initialised
    // in the order of their declaration.
    TempDir dir;
    fs::path file = dir / "precious.txt";
    fs::path folder = dir / "folder";
    fs::path missing = dir / "missing";
    std::map<std::string, std::string> before;

    Outside() {
        write_file(file, "the player's own");
        write_file(folder / "inside.txt", "also the player's");
        // Taken last, once both files are written. An earlier snapshot would lack them and
        // unchanged() would be false from the start.
        before = snapshot_tree(dir.path());
    }
    // Takes a new snapshot on each call and compares whole maps, so an entry that was added counts
    // as a change just as a lost one does.
    bool unchanged() const { return snapshot_tree(dir.path()) == before; }
};

// Hands a failed create_file back to the caller, who may want to check its text. A failing write
// or close is recorded as a test failure here, and the result still comes back ok. The returned
// file is already closed.
Result<OutputFile> write_through(const DirHandle& dir, const fs::path& name, std::string_view text) {
    auto file = dir.create_file(name);
    if (!file) return file;
    EXPECT_TRUE(file->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).ok());
    EXPECT_TRUE(file->close().ok());
    return file;
}

TEST(DirHandle, MakesDirectoriesOneLevelAtATime) {
    TempDir dir;
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok()) << root.error();
    // The doubled slash and the dot add no level: the steps are a, b and c, and both path() and
    // relative() are expected without the extra parts.
    auto made = root->make_directories("a/b//./c");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    EXPECT_EQ(made->path(), dir.path() / "a" / "b" / "c");
    EXPECT_EQ(made->relative(), fs::path("a") / "b" / "c");
    auto again = root->make_directories("a/b");
    ASSERT_TRUE(again.ok()) << "an existing directory is fine";
    // A path without steps is no error: the answer is a handle on the root itself.
    auto itself = root->make_directories("");
    ASSERT_TRUE(itself.ok());
    EXPECT_EQ(itself->path(), dir.path());
}

TEST(DirHandle, SomethingInTheWayOfADirectory) {
    struct Case {
        const char* label;
        const char* relative;
        std::string text;
    };
    // The text depends on where the obstacle sits. A file as the last step gives EEXIST (17), a
    // file with more steps after it gives ENOTDIR (20). A link has its own text, which names the
    // path as far as the link and not the whole request: "link/sub/deeper" reports "link".
    const std::vector<Case> cases = {
        {"a file at the last level", "data", "File exists (os error 17)"},
        {"a file further up", "data/sub", "Not a directory (os error 20)"},
        {"a link at the last level", "link",
         "The install directory holds a link at \"link\"; the update does not write through links."},
        {"a link further up", "link/sub/deeper",
         "The install directory holds a link at \"link\"; the update does not write through links."},
        {"a link below a real directory", "real/link/x",
         "The install directory holds a link at \"real/link\"; the update does not write through links."},
    };
    for (const auto& c : cases) {
        // Both directories are made anew for each case, so nothing one case leaves behind can
        // reach the snapshot or the links of the next.
        Outside outside;
        TempDir dir;
        write_file(dir / "data", "a file in the way");
        // The link leads to a directory that exists, so a call that followed it could really
        // create "sub/deeper" there, and unchanged() would show it.
        fs::create_directory_symlink(outside.folder, dir / "link");
        fs::create_directories(dir / "real");
        fs::create_directory_symlink(outside.folder, dir / "real" / "link");
        auto root = DirHandle::open(dir.path());
        ASSERT_TRUE(root.ok());
        auto made = root->make_directories(c.relative);
        ASSERT_FALSE(made.ok()) << c.label;
        EXPECT_EQ(made.error(), c.text) << c.label;
        EXPECT_TRUE(outside.unchanged()) << c.label;
        EXPECT_TRUE(fs::is_symlink(dir / "link")) << "the link stays: " << c.label;
    }
}

TEST(DirHandle, ALinkWhereAFileGoesIsReplacedByTheFile) {
    struct Case {
        const char* label;
        // A function and not a path, because the outside directory only exists once the loop has
        // built it. Lambdas without captures convert to this pointer type.
        fs::path (*target)(const Outside&);
    };
    const std::vector<Case> cases = {
        {"a link to a file outside", [](const Outside& o) { return o.file; }},
        {"a link to a directory outside", [](const Outside& o) { return o.folder; }},
        {"a link to a missing name outside", [](const Outside& o) { return o.missing; }},
        {"a link to itself", [](const Outside&) { return fs::path("Orlix.exe"); }},
    };
    for (const auto& c : cases) {
        Outside outside;
        TempDir dir;
        // In the last case the target is the relative name "Orlix.exe", which leads back to the
        // link itself, so an open that followed it would fail with ELOOP.
        fs::create_symlink(c.target(outside), dir / "Orlix.exe");
        auto root = DirHandle::open(dir.path());
        ASSERT_TRUE(root.ok());
        auto written = write_through(*root, "Orlix.exe", "the game");
        ASSERT_TRUE(written.ok()) << c.label << ": " << written.error();
        // Reading the text back would also succeed through a link that was followed, so the name
        // itself has to be checked as well.
        EXPECT_FALSE(fs::is_symlink(dir / "Orlix.exe")) << c.label;
        EXPECT_EQ(read_file(dir / "Orlix.exe"), "the game") << c.label;
        EXPECT_TRUE(outside.unchanged()) << c.label;
    }
}

TEST(DirHandle, CreateFileTruncatesAndReportsTheSystemText) {
    TempDir dir;
    // Longer than the new text on purpose: without truncation the tail of the old content would
    // remain and the comparison would fail.
    write_file(dir / "a.txt", "a much longer earlier content");
    fs::create_directories(dir / "sub");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(write_through(*root, "a.txt", "new").ok());
    EXPECT_EQ(read_file(dir / "a.txt"), "new");
    // A directory in the way is not replaced as a link is; the call fails with EISDIR (21).
    auto directory = root->create_file("sub");
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

TEST(DirHandle, AReservedFileKeepsTheSizeOfWhatWasWritten) {
    TempDir dir;
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto file = root->create_file("big.pak");
    ASSERT_TRUE(file.ok()) << file.error();
    // Reserves 8 MiB (8 << 20 is 8388608 bytes) while only three bytes follow. After close() the
    // file size must be 3, so the reserved space may not show in the length.
    file->reserve(8u << 20);
    ASSERT_TRUE(file->write({reinterpret_cast<const std::uint8_t*>("abc"), 3}).ok());
    ASSERT_TRUE(file->close().ok());
    EXPECT_EQ(fs::file_size(dir / "big.pak"), 3u) << "a file cut short holds what was written";
}

TEST(DirHandle, OpenSubdirectoryAnswersNothingForALinkOrAFile) {
    Outside outside;
    TempDir dir;
    fs::create_directories(dir / "real");
    write_file(dir / "file", "x");
    fs::create_directory_symlink(outside.folder, dir / "link");
    fs::create_symlink(outside.missing, dir / "dangling");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    // All four names give an ok result holding no value: a link to a directory, a link to nothing,
    // a regular file and a missing name. A caller has to check ok() first and then has_value().
    for (const char* name : {"link", "dangling", "file", "gone"}) {
        auto opened = root->open_subdirectory(name);
        ASSERT_TRUE(opened.ok()) << name << ": " << opened.error();
        EXPECT_FALSE(opened->has_value()) << name;
    }
    auto real = root->open_subdirectory("real");
    ASSERT_TRUE(real.ok() && real->has_value());
    EXPECT_EQ((*real)->path(), dir.path() / "real");
}

TEST(DirHandle, OpenFileReadsAtAnyOffsetAndRefusesWhatIsNoFile) {
    Outside outside;
    TempDir dir;
    std::string bytes;
    // The pattern repeats only every 256 bytes, since 13 and 256 share no factor. A read from a
    // wrong offset therefore gives other bytes unless it is off by a multiple of 256.
    for (int i = 0; i < 100'000; ++i) bytes.push_back(static_cast<char>(i * 13));
    write_file(dir / "world.pak", bytes);
    fs::create_symlink(outside.file, dir / "linked.pak");
    fs::create_directories(dir / "folder");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. An open that
    // did not guard against this would hang the test instead of returning the expected EINVAL.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());

    auto file = root->open_file("world.pak");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->size(), bytes.size());
    // The offsets jump back and forth, so a read that relied on the position left by the one
    // before would return the wrong bytes.
    for (std::uint64_t offset : {std::uint64_t{90'000}, std::uint64_t{3}, std::uint64_t{50'000}}) {
        std::string got(5000, '\0');
        ASSERT_TRUE(file->read_at(offset, {reinterpret_cast<std::uint8_t*>(got.data()), got.size()}).ok());
        EXPECT_EQ(got, bytes.substr(offset, got.size())) << offset;
    }
    std::string past(10, '\0');
    // Asks for ten bytes where only four remain. That is an error with its own text, not a success
    // with fewer bytes.
    auto short_read = file->read_at(bytes.size() - 4, {reinterpret_cast<std::uint8_t*>(past.data()), past.size()});
    ASSERT_FALSE(short_read.ok());
    EXPECT_EQ(short_read.error(), input_file_short_text);

    struct Case {
        const char* name;
        std::string text;
    };
    // A link is refused for reading, whereas create_file replaces one. The directory and the FIFO
    // are refused as well, although a plain open for reading can succeed on both.
    for (const Case& c : {Case{"linked.pak", link_in_the_way_text("linked.pak")},
                          Case{"folder", "Is a directory (os error 21)"}, Case{"fifo", "Invalid argument (os error 22)"},
                          Case{"missing.pak", "No such file or directory (os error 2)"}}) {
        auto refused = root->open_file(c.name);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.error(), c.text) << c.name;
    }
    EXPECT_TRUE(outside.unchanged());
}

TEST(DirHandle, MoveFileMovesTheNameItselfBetweenDirectories) {
    Outside outside;
    TempDir dir;
    write_file(dir / "data" / "world.pak", "old");
    write_file(dir / "made" / "0", "new");
    fs::create_directories(dir / "aside");
    fs::create_symlink(outside.file, dir / "data" / "linked.pak");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto data = root->make_directories("data");
    auto made = root->make_directories("made");
    auto aside = root->make_directories("aside");
    ASSERT_TRUE(data.ok() && made.ok() && aside.ok());

    // The old file goes aside before the new one takes its name, so each move lands on a free name
    // and both contents survive.
    ASSERT_TRUE(data->move_file("world.pak", *aside, "0").ok());
    ASSERT_TRUE(made->move_file("0", *data, "world.pak").ok());
    ASSERT_TRUE(data->move_file("linked.pak", *aside, "1").ok());
    EXPECT_EQ(read_file(dir / "data" / "world.pak"), "new");
    EXPECT_EQ(read_file(dir / "aside" / "0"), "old");
    EXPECT_TRUE(fs::is_symlink(dir / "aside" / "1")) << "a link moves as the link";
    EXPECT_TRUE(outside.unchanged());
    // The file made/0 was moved away above, so the source is now missing and the move fails with
    // ENOENT.
    auto gone = made->move_file("0", *data, "x");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
}

TEST(DirHandle, ListsKindsWithoutFollowingLinks) {
    Outside outside;
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(outside.folder, dir / "dir_link");
    fs::create_symlink(outside.file, dir / "file_link");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto entries = root->list();
    ASSERT_TRUE(entries.ok()) << entries.error();
    std::map<std::string, EntryKind> kinds;
    // The map sorts by name, which makes the comparison independent of the order in which the file
    // system returns entries. The expected map also shows that "." and ".." are not listed.
    for (const auto& entry : *entries) kinds[entry.name.string()] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"dir_link", EntryKind::Link},
                                                        {"file", EntryKind::File},
                                                        {"file_link", EntryKind::Link},
                                                        {"folder", EntryKind::Directory}}));
}

TEST(DirHandle, AListingThatBreaksOffFailsWithTheSystemText) {
    TempDir dir;
    for (const char* name : {"a", "b", "c", "d"}) write_file(dir / name, "x");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    // The wrapper counts "." and ".." too, so the directory delivers six entries. Failing after 0,
    // 2 or 4 of them comes before the end each time, and the entries already read must not be
    // passed off as a whole listing.
    for (const int after : {0, 2, 4}) {
        readdir_fault::entries_before_failure = after;
        auto entries = root->list();
        // The message reads entries->size() only when the assertion fails, which is exactly when
        // the result holds a listing.
        ASSERT_FALSE(entries.ok()) << "after " << after << " entries: " << entries->size() << " listed";
        EXPECT_EQ(entries.error(), "Input/output error (os error 5)");
    }
    // The counter is back at -1, so this listing is complete. It uses the same handle as the
    // broken ones and must start from the first entry, not where they stopped.
    auto whole = root->list();
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(whole->size(), 4u);
}

TEST(DirHandle, RemovingALinkRemovesOnlyTheLink) {
    Outside outside;
    TempDir dir;
    fs::create_directory_symlink(outside.folder, dir / "dir_link");
    fs::create_symlink(outside.file, dir / "file_link");
    fs::create_directories(dir / "empty");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(root->remove_file("file_link").ok());
    EXPECT_TRUE(root->remove_file("dir_link").ok());
    EXPECT_TRUE(root->remove_file("gone").ok()) << "a name already gone is no failure";
    // An ok here does not mean that something was removed, hence the separate look at the
    // directory in the next line.
    EXPECT_TRUE(root->remove_file("empty").ok()) << "a directory is left alone";
    EXPECT_TRUE(fs::is_directory(dir / "empty"));
    // symlink_status describes the name itself, so a link left behind would count as existing
    // whatever it leads to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "file_link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dir_link")));
    EXPECT_TRUE(outside.unchanged());
}

TEST(DirHandle, RemoveEmptyDirectoryRefusesLinksAndContents) {
    Outside outside;
    TempDir dir;
    fs::create_directories(dir / "empty");
    write_file(dir / "full" / "x", "x");
    fs::create_directory_symlink(outside.folder, dir / "link");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    // The answer says only whether the directory went. A directory with contents and a link both
    // give false and stay where they are.
    EXPECT_TRUE(root->remove_empty_directory("empty"));
    EXPECT_FALSE(root->remove_empty_directory("full"));
    EXPECT_FALSE(root->remove_empty_directory("link"));
    EXPECT_FALSE(fs::exists(dir / "empty"));
    EXPECT_TRUE(fs::exists(dir / "full" / "x"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(outside.unchanged());
}

TEST(DirHandle, RemoveTreeNeverFollowsALink) {
    Outside outside;
    TempDir dir;
    write_file(dir / ".patch_tmp" / "1.0.0.zip", "archive");
    write_file(dir / ".patch_tmp" / "deep" / "er" / "x", "x");
    // The links sit at two depths and lead to a folder that has contents, so a removal that went
    // through either of them would delete inside.txt and change the snapshot.
    fs::create_directory_symlink(outside.folder, dir / ".patch_tmp" / "dir_link");
    fs::create_directory_symlink(outside.folder, dir / ".patch_tmp" / "deep" / "dir_link");
    fs::create_symlink(outside.file, dir / ".patch_tmp" / "file_link");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    remove_tree(*root, ".patch_tmp");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".patch_tmp")));
    EXPECT_TRUE(outside.unchanged());

    // The tree's own name being a link: the link goes, not what it leads to.
    fs::create_directory_symlink(outside.folder, dir / ".patch_tmp");
    remove_tree(*root, ".patch_tmp");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".patch_tmp")));
    EXPECT_TRUE(outside.unchanged());
}

TEST(DirHandle, TheRootMayBeReachedThroughALink) {
    TempDir dir;
    fs::create_directories(dir / "real_games");
    fs::create_directory_symlink(dir / "real_games", dir / "Games");
    // Links are followed in the path given to open(), but not in the names below it, where
    // make_directories refuses them.
    auto root = DirHandle::open(dir / "Games");
    ASSERT_TRUE(root.ok()) << "the player chose that path";
    ASSERT_TRUE(root->make_directories("Orlix/data").ok());
    EXPECT_TRUE(fs::is_directory(dir / "real_games" / "Orlix" / "data"));

    // The root has to exist already: open() does not create it.
    auto missing = DirHandle::open(dir / "absent");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(DirHandle, PathStepsLeaveOutEmptyAndDotParts) {
    // The trailing slash matters too, since std::filesystem yields an empty last element for "c/".
    // That element must not become a step.
    const auto steps = path_steps("./a//b/./c/");
    EXPECT_EQ(steps, (std::vector<fs::path>{"a", "b", "c"}));
    EXPECT_TRUE(path_steps("").empty());
}

}  // namespace
}  // namespace orlix::platform
