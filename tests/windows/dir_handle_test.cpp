// Working below a directory by handles with the Windows API, under Wine.

#include <gtest/gtest.h>

#include <map>

#include "platform/dir_handle.hpp"
#include "platform/dir_lock.hpp"
#include "platform/disk_space.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;
using wintest::read_bytes;
using wintest::ScratchDir;

// Checks file work done relative to an open directory handle: creating, listing, reading, moving,
// deleting and locking, along with the free-space query. Tests prepare and inspect the disk
// through std::filesystem or direct Win32 calls and make the change under test through DirHandle,
// so the two views check each other. A DirHandle comes from open for the root and from
// make_directories for anything below it, and both return results that must be tested before use.
// Failures are matched by the Windows error number in the text, not by the system's wording.
void write_bytes(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Status write_through(const DirHandle& dir, const fs::path& name, std::string_view text) {
    auto file = dir.create_file(name);
    if (!file) return file.failure();
    if (auto written = file->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); !written) {
        return written;
    }
    // The status of close is returned as well, so a failure that shows only at closing is not
    // lost.
    return file->close();
}

bool is_reparse_point(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsDirHandle, MakesDirectoriesAndFilesBelowTheRoot) {
    ScratchDir dir(L"dirhandle-make");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok()) << root.error();
    // A path with several parts makes the missing levels in one call and returns a handle to the
    // deepest one.
    auto made = root->make_directories(L"data/maps");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(fs::is_directory(dir.path() / L"data" / L"maps"));
    EXPECT_EQ(made->relative(), fs::path(L"data") / L"maps");

    // The old content is 29 bytes and the new one 3, so a file that was not truncated would keep
    // 26 old bytes at its end.
    write_bytes(dir.path() / L"data" / L"maps" / L"a.map", "a much longer earlier content");
    ASSERT_TRUE(write_through(*made, L"a.map", "new").ok());
    EXPECT_EQ(read_bytes(dir.path() / L"data" / L"maps" / L"a.map"), "new") << "an existing file is truncated";
    ASSERT_TRUE(write_through(*made, L"b \u00e9.map", "b").ok());
    EXPECT_EQ(read_bytes(dir.path() / L"data" / L"maps" / L"b \u00e9.map"), "b");

    auto entries = made->list();
    ASSERT_TRUE(entries.ok()) << entries.error();
    // The map removes any dependence on listing order. Comparing it whole also shows that the
    // entries for the directory itself and its parent are not reported.
    std::map<std::wstring, EntryKind> kinds;
    for (const auto& entry : *entries) kinds[entry.name.wstring()] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::wstring, EntryKind>{{L"a.map", EntryKind::File}, {L"b \u00e9.map", EntryKind::File}}));
}

TEST(WindowsDirHandle, AReservedFileKeepsTheSizeOfWhatWasWritten) {
    ScratchDir dir(L"dirhandle-reserve");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto file = root->create_file(L"big.pak");
    ASSERT_TRUE(file.ok()) << file.error();
    // Reserves 8 MiB, which is 8,388,608 bytes, and then writes only 3. After close the file must
    // have the written size, not the reserved one.
    file->reserve(8u << 20);
    ASSERT_TRUE(file->write({reinterpret_cast<const std::uint8_t*>("abc"), 3}).ok());
    ASSERT_TRUE(file->close().ok());
    EXPECT_EQ(fs::file_size(dir.path() / L"big.pak"), 3u) << "a file cut short holds what was written";
}

TEST(WindowsDirHandle, AFileInTheWayOfADirectory) {
    ScratchDir dir(L"dirhandle-file");
    write_bytes(dir.path() / L"data", "a file in the way");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto last = root->make_directories(L"data");
    ASSERT_FALSE(last.ok());
    // The number depends on where the file stands in the path. As the last part it gives 183,
    // ERROR_ALREADY_EXISTS; as a parent of further parts it gives 3, ERROR_PATH_NOT_FOUND.
    EXPECT_NE(last.error().find("(os error 183)"), std::string::npos) << last.error();
    auto further = root->make_directories(L"data/sub");
    ASSERT_FALSE(further.ok());
    EXPECT_NE(further.error().find("(os error 3)"), std::string::npos) << further.error();
    auto as_root = DirHandle::open(dir.path() / L"data");
    ASSERT_FALSE(as_root.ok()) << "a file is no directory to work below";
}

TEST(WindowsDirHandle, DeletesThroughHandles) {
    ScratchDir dir(L"dirhandle-delete");
    write_bytes(dir.path() / L"stale.pak", "x");
    write_bytes(dir.path() / L"full" / L"x", "x");
    fs::create_directories(dir.path() / L"empty");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());

    EXPECT_TRUE(root->remove_file(L"stale.pak").ok());
    EXPECT_FALSE(fs::exists(dir.path() / L"stale.pak"));
    EXPECT_TRUE(root->remove_file(L"gone").ok()) << "a name already gone is no failure";
    // Success from remove_file therefore does not prove that the name is free: a directory of that
    // name stays, as the next check shows.
    EXPECT_TRUE(root->remove_file(L"empty").ok());
    EXPECT_TRUE(fs::is_directory(dir.path() / L"empty")) << "a directory is left alone";
    // A directory that still has content is refused and kept. Deleting a directory with its
    // content is the work of remove_tree.
    EXPECT_FALSE(root->remove_empty_directory(L"full"));
    EXPECT_TRUE(root->remove_empty_directory(L"empty"));
    EXPECT_FALSE(fs::exists(dir.path() / L"empty"));

    write_bytes(dir.path() / L".patch_tmp" / L"deep" / L"er" / L"x", "x");
    write_bytes(dir.path() / L".patch_tmp" / L"1.0.0.zip", "archive");
    // remove_tree takes the parent handle and a name, and must clear nested directories before the
    // one that holds them.
    remove_tree(*root, L".patch_tmp");
    EXPECT_FALSE(fs::exists(dir.path() / L".patch_tmp"));
}

TEST(WindowsDirHandle, AFileHeldOpenWithoutSharingFailsWithTheSystemText) {
    ScratchDir dir(L"dirhandle-held");
    write_bytes(dir.path() / L"Orlix.exe", "running");
    // The holder shares reading only, so opening the file for deletion or for writing conflicts
    // with it and gives error 32.
    const HANDLE held = CreateFileW((dir.path() / L"Orlix.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto removed = root->remove_file(L"Orlix.exe");
    auto written = root->create_file(L"Orlix.exe");
    // Both attempts are made while the file is held, and the handle is closed before any ASSERT
    // can leave the test.
    CloseHandle(held);
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error().find("(os error 32)"), std::string::npos) << removed.error();
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("(os error 32)"), std::string::npos) << written.error();
}

TEST(WindowsDirHandle, FilesOpenForPositionedReads) {
    ScratchDir dir(L"dirhandle-read");
    std::string bytes;
    // The bytes follow i * 7 modulo 256, so neighbouring bytes differ and a read that is off by a
    // few bytes does not match. Offset 250,000, for example, starts with 240, while offset 0
    // starts with 0.
    for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>(i * 7));
    write_bytes(dir.path() / L"data" / L"world.pak", bytes);
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto data = root->make_directories(L"data");
    ASSERT_TRUE(data.ok());
    auto file = data->open_file(L"world.pak");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->size(), bytes.size());
    // Out of order, as a delta copies: each read names its own offset.
    for (std::uint64_t offset : {std::uint64_t{250'000}, std::uint64_t{0}, std::uint64_t{123'457}}) {
        std::string got(4000, '\0');
        ASSERT_TRUE(file->read_at(offset, {reinterpret_cast<std::uint8_t*>(got.data()), got.size()}).ok());
        EXPECT_EQ(got, bytes.substr(offset, got.size())) << offset;
    }
    std::string past(10, '\0');
    // Only 5 of the 10 requested bytes exist past this offset. read_at must report that as a
    // failure, since it returns a status and has no way to tell the caller about a short count.
    auto short_read = file->read_at(bytes.size() - 5, {reinterpret_cast<std::uint8_t*>(past.data()), past.size()});
    ASSERT_FALSE(short_read.ok());
    EXPECT_EQ(short_read.error(), input_file_short_text);

    auto missing = data->open_file(L"missing.pak");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
    // A directory cannot be opened as a file, even though the name exists.
    auto directory = root->open_file(L"data");
    EXPECT_FALSE(directory.ok());
}

TEST(WindowsDirHandle, FilesMoveBetweenDirectoriesAndBack) {
    ScratchDir dir(L"dirhandle-move");
    write_bytes(dir.path() / L"data" / L"world.pak", "old");
    write_bytes(dir.path() / L".patch_tmp" / L"new" / L"0", "new");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto data = root->make_directories(L"data");
    auto made = root->make_directories(L".patch_tmp/new");
    auto aside = root->make_directories(L".patch_tmp/old");
    ASSERT_TRUE(data.ok() && made.ok() && aside.ok());
    // The order used when a file is replaced: the installed file moves aside first, then the new
    // one takes its name. The old content stays available under .patch_tmp/old until it is needed
    // again.
    ASSERT_TRUE(data->move_file(L"world.pak", *aside, L"0").ok());
    ASSERT_TRUE(made->move_file(L"0", *data, L"world.pak").ok());
    EXPECT_EQ(read_bytes(dir.path() / L"data" / L"world.pak"), "new");
    EXPECT_EQ(read_bytes(dir.path() / L".patch_tmp" / L"old" / L"0"), "old");
    // Back again, over the file in its place.
    ASSERT_TRUE(aside->move_file(L"0", *data, L"world.pak").ok());
    EXPECT_EQ(read_bytes(dir.path() / L"data" / L"world.pak"), "old");
    // The source has already been moved to data, so the name no longer exists in this directory
    // and the move gives error 2.
    auto gone = made->move_file(L"0", *data, L"x");
    ASSERT_FALSE(gone.ok());
    EXPECT_NE(gone.error().find("(os error 2)"), std::string::npos) << gone.error();
}

TEST(WindowsDirHandle, AFileHeldByAnotherProgramCannotBeReadOrMovedAside) {
    ScratchDir dir(L"dirhandle-held-move");
    write_bytes(dir.path() / L"world.pak", "held");
    fs::create_directories(dir.path() / L"aside");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto aside = root->make_directories(L"aside");
    ASSERT_TRUE(aside.ok());
    {
        // Shared for nothing: not even reading.
        const HANDLE held = CreateFileW((dir.path() / L"world.pak").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // Even a read-only open fails here, because the holder permits no second handle.
        auto read = root->open_file(L"world.pak");
        CloseHandle(held);
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().find("(os error 32)"), std::string::npos) << read.error();
    }
    {
        // Shared for reading, as a running game holds its files: no rename.
        const HANDLE held = CreateFileW((dir.path() / L"world.pak").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // A rename needs delete access to the file, and a holder that shares only reading does not
        // grant it. A file can therefore be readable and still impossible to move aside.
        auto moved = root->move_file(L"world.pak", *aside, L"0");
        CloseHandle(held);
        ASSERT_FALSE(moved.ok());
        EXPECT_NE(moved.error().find("(os error 32)"), std::string::npos) << moved.error();
    }
    EXPECT_EQ(read_bytes(dir.path() / L"world.pak"), "held");
}

TEST(WindowsDirHandle, AHeldDirectoryCannotBeSwappedAway) {
    ScratchDir dir(L"dirhandle-pinned");
    fs::create_directories(dir.path() / L"data");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto data = root->make_directories(L"data");
    ASSERT_TRUE(data.ok());
    // Both DirHandle objects are still alive here. While they are, another program cannot rename
    // the directory and put something else in its place, so later work through the handle stays in
    // the same directory.
    EXPECT_FALSE(MoveFileW((dir.path() / L"data").c_str(), (dir.path() / L"moved").c_str()))
        << "held without FILE_SHARE_DELETE";
    EXPECT_FALSE(MoveFileW(dir.path().c_str(), (dir.path().wstring() + L"-moved").c_str()));
}

TEST(WindowsDirHandle, LockFileBelowADirectoryHandle) {
    ScratchDir dir(L"dirhandle-lock");
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());
    auto staging = root->make_directories(L".patch_tmp");
    ASSERT_TRUE(staging.ok());
    // The result has two layers: an error if the attempt itself failed, and otherwise an optional
    // that is empty when someone else holds the lock. The first lock must stay in scope, or the
    // second attempt would have nothing to conflict with.
    auto first = DirLock::try_acquire(*staging, L"update.lock");
    ASSERT_TRUE(first.ok() && first->has_value()) << (first.ok() ? "" : first.error());
    auto second = DirLock::try_acquire(*staging, L"update.lock");
    ASSERT_TRUE(second.ok()) << second.error();
    // A lock that is already taken is an ordinary answer, not an error, and it holds within the
    // same process too.
    EXPECT_FALSE(second->has_value());
}

TEST(WindowsDiskSpace, AnswersForAnExistingDirectoryAndFailsForAMissingOne) {
    ScratchDir dir(L"diskspace");
    const auto disk = make_system_disk_space();
    auto available = disk->available_bytes(dir.path());
    ASSERT_TRUE(available.ok()) << available.error();
    EXPECT_GT(*available, 0u);
    // The directory must exist for the query to work, so a caller has to ask about one that has
    // already been made.
    auto missing = disk->available_bytes(dir.path() / L"no-such-dir");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();
}

// Only where links can be made: Wine 8 answers CreateSymbolicLinkW with
// success and makes nothing, and refuses to set a mount point.
TEST(WindowsDirHandle, ReparsePointsAreRefusedOrReplaced) {
    ScratchDir outside(L"dirhandle-outside");
    ScratchDir dir(L"dirhandle-links");
    write_bytes(outside.path() / L"precious.txt", "the player's own");
    fs::create_directories(outside.path() / L"folder");
    // On Windows systems with developer mode on, this flag lets a process make symbolic links
    // without elevated rights.
    const DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    CreateSymbolicLinkW((dir.path() / L"data").c_str(), (outside.path() / L"folder").c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
    CreateSymbolicLinkW((dir.path() / L"Orlix.exe").c_str(), (outside.path() / L"precious.txt").c_str(), unprivileged);
    // The attributes are checked instead of the return values, so the test goes on only if both
    // links really exist.
    if (!is_reparse_point(dir.path() / L"data") || !is_reparse_point(dir.path() / L"Orlix.exe")) {
        GTEST_SKIP() << "this system makes no symbolic links (Wine)";
    }
    auto root = DirHandle::open(dir.path());
    ASSERT_TRUE(root.ok());

    // The link stands in the middle of the path. The call must stop there, name the link relative
    // to the root, and create nothing in the directory it points to.
    auto through = root->make_directories(L"data/maps");
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(through.error(), "The install directory holds a link at \"data\"; the update does not write through links.");
    EXPECT_FALSE(fs::exists(outside.path() / L"folder" / L"maps"));

    // A link in the place of a file is treated differently from one in the place of a directory:
    // it is replaced by a regular file. Writing through it would have overwritten precious.txt
    // outside the root.
    ASSERT_TRUE(write_through(*root, L"Orlix.exe", "the game").ok());
    EXPECT_FALSE(is_reparse_point(dir.path() / L"Orlix.exe"));
    EXPECT_EQ(read_bytes(dir.path() / L"Orlix.exe"), "the game");
    EXPECT_EQ(read_bytes(outside.path() / L"precious.txt"), "the player's own");

    auto entries = root->list();
    ASSERT_TRUE(entries.ok());
    for (const auto& entry : *entries) {
        if (entry.name == L"data") {
            EXPECT_EQ(entry.kind, EntryKind::Link);
        }
    }
    // Deleting must not follow the link either: the name inside the root goes, and the directory
    // outside stays.
    remove_tree(*root, L"data");
    EXPECT_FALSE(is_reparse_point(dir.path() / L"data")) << "the link itself goes";
    EXPECT_TRUE(fs::is_directory(outside.path() / L"folder"));
}

}  // namespace
}  // namespace orlix::platform
