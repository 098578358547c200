// What Windows file systems do that Linux ones do not, met by the install
// under Wine: paths past MAX_PATH, files a running game holds open, and names
// that differ only in letter case.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "../unit/zip/zip_test_kit.hpp"
#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/installed_version.hpp"
#include "commands/updater/keep_set.hpp"
#include "commands/updater/unlisted_files.hpp"
#include "platform/dir_handle.hpp"
#include "platform/dir_lock.hpp"
#include "platform/directories.hpp"
#include "platform/files.hpp"
#include "platform/name_key.hpp"
#include "platform/os_error_text.hpp"
#include "platform/path_kind.hpp"
#include "platform/windows/long_path.hpp"
#include "windows_test_support.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using platform::windows::extended_length_form;
using platform::windows::long_path;
using wintest::CountingSink;
using wintest::read_bytes;
using wintest::ScratchDir;
using zip::test::ArchiveWriter;
using zip::test::CraftedEntry;

void write_archive(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<CraftedEntry> crafted;
    for (const auto& [name, data] : entries) crafted.push_back(CraftedEntry::stored(name, data));
    wintest::write_bytes(file, ArchiveWriter().build(crafted));
}

Status extract(const fs::path& archive, const fs::path& install_dir) {
    CountingSink events;
    const auto disk_space = platform::make_system_disk_space();
    return extract_archive(archive, install_dir, events, *disk_space);
}

Status clean(const fs::path& install_dir, std::string_view manifest) {
    auto keep = keep_set_from_manifest(manifest, install_dir, platform::name_key);
    if (!keep) return keep.failure();
    const CleanupScope scope{*keep, install_dir / L".patch_tmp", install_dir / L"version.txt",
                             install_dir / L"manifest.txt"};
    return remove_unlisted_files(install_dir, scope);
}

std::set<std::wstring> names_in(const fs::path& dir) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().wstring());
    return names;
}

std::wstring current_directory() {
    std::wstring buffer(GetCurrentDirectoryW(0, nullptr), L'\0');
    buffer.resize(GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()));
    return buffer;
}

// ---- Paths past MAX_PATH ----------------------------------------------------

TEST(WindowsLongPaths, ExtendedLengthForms) {
    struct Case {
        const wchar_t* full;
        const wchar_t* extended;
    };
    const Case cases[] = {
        {L"C:\\Games\\Orlix", L"\\\\?\\C:\\Games\\Orlix"},
        {L"z:\\", L"\\\\?\\z:\\"},
        {L"\\\\server\\share\\Orlix", L"\\\\?\\UNC\\server\\share\\Orlix"},
        {L"\\\\?\\C:\\Games", L"\\\\?\\C:\\Games"},
        {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"\\??\\C:\\Games", L"\\??\\C:\\Games"},
        {L"\\\\.\\pipe\\orlix", L"\\\\.\\pipe\\orlix"},
        {L"Games\\Orlix", L"Games\\Orlix"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(extended_length_form(c.full), c.extended) << fs::path(c.full).string();
}

// The prefix turns off the system's own clean-up of a path, so long_path does
// it first, as the system would have done for the plain path.
TEST(WindowsLongPaths, PathsAreMadeFullBeforeThePrefix) {
    const std::wstring here = current_directory();
    struct Case {
        std::wstring given;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"C:/Games/./Orlix/../Orlix/client", L"\\\\?\\C:\\Games\\Orlix\\client"},
        {L"C:\\Games\\Orlix\\client.", L"\\\\?\\C:\\Games\\Orlix\\client"},
        {L"client\\data", L"\\\\?\\" + here + L"\\client\\data"},
        {L"\\\\server\\share\\Orlix/client", L"\\\\?\\UNC\\server\\share\\Orlix\\client"},
        {L"\\\\?\\C:\\Games/as it/stands", L"\\\\?\\C:\\Games/as it/stands"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(long_path(c.given).wstring(), c.expected) << fs::path(c.given).string();
}

// However the player spells the install directory, the prefixed form names
// the same directory: separators of either kind, a trailing one, "." and
// ".." steps, a path relative to the current directory.
TEST(WindowsLongPaths, AnInstallDirectorySpeltAnyWayOpens) {
    ScratchDir scratch(L"spelt");
    const std::wstring base = scratch.path().wstring();
    fs::create_directories(scratch.path() / L"client");
    wintest::write_bytes(scratch.path() / L"client" / L"version.txt", "1.0.0");
    // Relative names are taken against the current directory, as the system does.
    const std::wstring before = current_directory();
    ASSERT_TRUE(SetCurrentDirectoryW(base.c_str()));
    struct Restore {
        std::wstring dir;
        ~Restore() { SetCurrentDirectoryW(dir.c_str()); }
    } restore{before};
    const std::wstring spellings[] = {
        base + L"\\client", base + L"\\client\\", base + L"/client/", base + L"\\.\\client",
        base + L"\\x\\..\\client", L"client", L".\\client\\",
    };
    for (const std::wstring& spelt : spellings) {
        const std::string shown = fs::path(spelt).string();
        auto dir = platform::DirHandle::open(spelt);
        ASSERT_TRUE(dir.ok()) << shown << ": " << dir.error();
        EXPECT_EQ(platform::path_kind(spelt, platform::FollowLinks::Yes), platform::PathKind::Directory) << shown;
        EXPECT_TRUE(platform::create_directories(spelt).ok()) << shown;
        auto version = platform::read_whole_file(fs::path(spelt) / L"version.txt");
        ASSERT_TRUE(version.ok()) << shown << ": " << version.error();
        EXPECT_EQ(*version, "1.0.0") << shown;
    }
}

// A long user profile with a deep game tree: the install directory alone is
// more than 300 characters, the entry's path longer still. Under Wine a plain
// path of that length works as well (Wine has no MAX_PATH limit), so what this
// shows is that every step goes through the extended-length path without a
// fault of its own; the prefix itself is checked above and by the handle.
TEST(WindowsLongPaths, ADeepTreeBelowALongInstallDirectory) {
    ScratchDir scratch(L"long");
    fs::path install_dir = scratch.path();
    for (int level = 0; install_dir.native().size() <= 300; ++level) {
        install_dir /= L"Player profile folder " + std::to_wstring(level) + std::wstring(30, L'x');
    }
    ASSERT_GT(install_dir.native().size(), 300u);
    const std::string deep = "data/maps/region " + std::string(60, 'r') + "/zone " + std::string(60, 'z') + "/a.map";
    const fs::path archive = scratch.path() / L"1.0.0.zip";
    write_archive(archive, {{deep, "the map"}, {"Orlix.exe", "game"}, {"manifest.txt", "Orlix.exe\n" + deep + "\n"}});

    auto made = platform::create_directories(install_dir);
    ASSERT_TRUE(made.ok()) << made.error();
    auto extracted = extract(archive, install_dir);
    ASSERT_TRUE(extracted.ok()) << extracted.error();

    const fs::path entry = install_dir / fs::path(deep).make_preferred();
    ASSERT_GT(entry.native().size(), 400u);
    auto read = platform::read_whole_file(entry);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, "the map");
    EXPECT_EQ(platform::path_kind(entry, platform::FollowLinks::No), platform::PathKind::File);

    auto root = platform::DirHandle::open(install_dir);
    ASSERT_TRUE(root.ok()) << root.error();
    EXPECT_TRUE(root->resolved_path().native().starts_with(L"\\\\?\\")) << root->resolved_path().string();
    EXPECT_EQ(root->path(), install_dir) << "texts keep the path as given";

    // version.txt and the update's lock below the long path as well.
    auto version = root->create_file(L"version.txt");
    ASSERT_TRUE(version.ok()) << version.error();
    ASSERT_TRUE(version->write({reinterpret_cast<const std::uint8_t*>("1.0.0"), 5}).ok());
    ASSERT_TRUE(version->close().ok());
    EXPECT_EQ(read_local_version(install_dir), "1.0.0");
    auto lock = platform::DirLock::try_acquire(install_dir / L".update.lock");
    ASSERT_TRUE(lock.ok()) << lock.error();
    EXPECT_TRUE(lock->has_value());
    lock->reset();

    // The next version no longer lists the map: the clean-up deletes it and
    // the directories it leaves empty.
    auto cleaned = clean(install_dir, "Orlix.exe\n");
    ASSERT_TRUE(cleaned.ok()) << cleaned.error();
    EXPECT_EQ(platform::path_kind(entry, platform::FollowLinks::No), platform::PathKind::Missing);
    EXPECT_EQ(platform::path_kind(install_dir / L"data", platform::FollowLinks::No), platform::PathKind::Missing);
    EXPECT_EQ(platform::path_kind(install_dir / L"Orlix.exe", platform::FollowLinks::No), platform::PathKind::File);
}

// ---- A file the running game holds open --------------------------------------

// The sharing the game asked for when it opened the file decides what the
// update may do with it: writing needs FILE_SHARE_WRITE, deleting
// FILE_SHARE_DELETE.
TEST(WindowsHeldFiles, TheGamesSharingDecidesWhatTheUpdateMayDo) {
    const std::string sharing_violation = to_text(platform::os_error(ERROR_SHARING_VIOLATION));
    ASSERT_TRUE(sharing_violation.ends_with(" (os error 32)")) << sharing_violation;
    struct Case {
        const char* label;
        DWORD share;
        bool can_write;
        bool can_delete;
    };
    const Case cases[] = {
        {"no sharing", 0, false, false},
        {"readers only", FILE_SHARE_READ, false, false},
        {"readers and deletion", FILE_SHARE_READ | FILE_SHARE_DELETE, false, true},
        {"readers and writers", FILE_SHARE_READ | FILE_SHARE_WRITE, true, false},
    };
    for (const Case& c : cases) {
        ScratchDir dir(L"held-table");
        wintest::write_bytes(dir.path() / L"Orlix.exe", "old game");
        const HANDLE game = CreateFileW((dir.path() / L"Orlix.exe").c_str(), GENERIC_READ, c.share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(game, INVALID_HANDLE_VALUE) << c.label;
        auto root = platform::DirHandle::open(dir.path());
        ASSERT_TRUE(root.ok()) << c.label;

        auto file = root->create_file(L"Orlix.exe");
        EXPECT_EQ(file.ok(), c.can_write) << c.label;
        if (file.ok()) {
            ASSERT_TRUE(file->close().ok());
        } else {
            EXPECT_EQ(file.error(), sharing_violation) << c.label;
        }

        auto removed = root->remove_file(L"Orlix.exe");
        EXPECT_EQ(removed.ok(), c.can_delete) << c.label;
        if (!removed.ok()) {
            EXPECT_EQ(removed.error(), sharing_violation) << c.label;
        }
        CloseHandle(game);
        // Read once the game has let go: without sharing it refuses readers too.
        if (!c.can_write && !c.can_delete) {
            EXPECT_EQ(read_bytes(dir.path() / L"Orlix.exe"), "old game") << c.label;
        }
    }
}

// The running game holds Orlix.exe without sharing writes or deletion: the
// update of that file fails with the system's text and loses nothing. The
// entry before it was written whole, the one after it was never touched.
TEST(WindowsHeldFiles, AnUpdateOfAHeldFileFailsAndLosesNothing) {
    ScratchDir dir(L"held-extract");
    const fs::path install_dir = dir.path() / L"client";
    for (const auto& [name, text] : std::map<std::wstring, std::string>{
             {L"a.pak", "old a"}, {L"Orlix.exe", "old game"}, {L"z.pak", "old z"}}) {
        fs::create_directories(install_dir);
        wintest::write_bytes(install_dir / name, text);
    }
    const fs::path archive = dir.path() / L"1.1.0.zip";
    write_archive(archive, {{"a.pak", "new a, longer than before"}, {"Orlix.exe", "new game"}, {"z.pak", "new z"}});

    const HANDLE game = CreateFileW((install_dir / L"Orlix.exe").c_str(), GENERIC_READ | GENERIC_EXECUTE,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    auto extracted = extract(archive, install_dir);
    ASSERT_FALSE(extracted.ok());
    EXPECT_EQ(extracted.error(), to_text(platform::os_error(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(read_bytes(install_dir / L"Orlix.exe"), "old game");
    EXPECT_EQ(read_bytes(install_dir / L"a.pak"), "new a, longer than before");
    EXPECT_EQ(read_bytes(install_dir / L"z.pak"), "old z");

    // The clean-up meets the held file too: it stays, with the system's text.
    auto cleaned = clean(install_dir, "a.pak\nz.pak\n");
    ASSERT_FALSE(cleaned.ok());
    EXPECT_EQ(cleaned.error(), to_text(platform::os_error(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(read_bytes(install_dir / L"Orlix.exe"), "old game");
    CloseHandle(game);

    // Once the game has ended, the next run goes through.
    auto again = extract(archive, install_dir);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(read_bytes(install_dir / L"Orlix.exe"), "new game");
    EXPECT_EQ(read_bytes(install_dir / L"z.pak"), "new z");
}

// ---- Names that differ only in letter case -----------------------------------

TEST(WindowsLetterCase, AnEntryInOtherCaseWritesIntoTheExistingFile) {
    ScratchDir dir(L"case-extract");
    const fs::path install_dir = dir.path() / L"client";
    fs::create_directories(install_dir / L"data");
    wintest::write_bytes(install_dir / L"data" / L"x.pak", "old x");
    const fs::path archive = dir.path() / L"1.1.0.zip";
    write_archive(archive, {{"Data/", ""}, {"Data/X.pak", "new X"}, {"DATA/Sub/y.pak", "y"}});

    auto extracted = extract(archive, install_dir);
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    EXPECT_EQ(names_in(install_dir), (std::set<std::wstring>{L"data"})) << "one directory, spelt as it was";
    EXPECT_EQ(names_in(install_dir / L"data"), (std::set<std::wstring>{L"x.pak", L"Sub"}));
    EXPECT_EQ(read_bytes(install_dir / L"data" / L"x.pak"), "new X");
}

// The list and the disk may spell a name differently; the file is the same,
// and so are the two records and the staging directory.
TEST(WindowsLetterCase, TheCleanUpKeepsListedFilesWhateverTheirCase) {
    ScratchDir dir(L"case-clean");
    const fs::path install_dir = dir.path() / L"client";
    for (const wchar_t* name : {L"data\\x.pak", L"data\\old.pak", L"Orlix.exe", L"Version.txt", L"MANIFEST.TXT",
                                L".Patch_Tmp\\1.1.0.zip", L".Patch_Tmp\\.update.lock"}) {
        fs::create_directories((install_dir / name).parent_path());
        wintest::write_bytes(install_dir / name, "x");
    }
    auto cleaned = clean(install_dir, "Data/X.PAK\norlix.EXE\n");
    ASSERT_TRUE(cleaned.ok()) << cleaned.error();
    for (const wchar_t* kept : {L"data\\x.pak", L"Orlix.exe", L"Version.txt", L"MANIFEST.TXT",
                                L".Patch_Tmp\\1.1.0.zip", L".Patch_Tmp\\.update.lock"}) {
        EXPECT_TRUE(fs::exists(install_dir / kept)) << fs::path(kept).string();
    }
    EXPECT_FALSE(fs::exists(install_dir / L"data" / L"old.pak"));
}

// ---- Names that are harmless on Linux ----------------------------------------

// Such entries are skipped without an event, as names leading outside are:
// none opens a device, a data stream or another file, and none fails the run.
TEST(WindowsNames, EntriesWindowsCannotCarryAreSkipped) {
    ScratchDir dir(L"names");
    const fs::path install_dir = dir.path() / L"client";
    fs::create_directories(install_dir);
    wintest::write_bytes(install_dir / L"GameData.pak", "the long-named file");
    wintest::write_bytes(install_dir / L"Orlix.exe", "old game");
    const std::vector<std::string> unsafe = {"CON",         "data/aux.txt", "Orlix.exe:Zone.Identifier", "GAMEDA~1.PAK",
                                             "Orlix.exe.",  "Orlix.exe ",   "a<b",  "a>b", "a|b", "what?.pak",
                                             "*.pak",       "say\"hi\"",    "tab\there", "PROGRA~1/x.pak"};
    std::vector<std::pair<std::string, std::string>> entries = {{"Orlix.exe", "new game"}};
    for (const auto& name : unsafe) entries.emplace_back(name, "hostile " + name);
    entries.emplace_back("data/a.pak", "a");
    const fs::path archive = dir.path() / L"1.1.0.zip";
    write_archive(archive, entries);

    CountingSink events;
    const auto disk_space = platform::make_system_disk_space();
    auto extracted = extract_archive(archive, install_dir, events, *disk_space);
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    EXPECT_EQ(events.count, 2) << "Orlix.exe and data/a.pak alone";
    EXPECT_EQ(names_in(install_dir), (std::set<std::wstring>{L"GameData.pak", L"Orlix.exe", L"data"}));
    EXPECT_EQ(names_in(install_dir / L"data"), (std::set<std::wstring>{L"a.pak"}));
    EXPECT_EQ(read_bytes(install_dir / L"GameData.pak"), "the long-named file");
    EXPECT_EQ(read_bytes(install_dir / L"Orlix.exe"), "new game");
    // No stream was written beside the game either.
    EXPECT_EQ(platform::path_kind(platform::windows::long_path(install_dir / L"Orlix.exe:Zone.Identifier"),
                                  platform::FollowLinks::No),
              platform::PathKind::Missing);
}

// Such a line keeps nothing: the long-named file its short form would reach
// is as unlisted as any other, and the clean-up neither opens a device nor
// fails on the names.
TEST(WindowsNames, ManifestLinesWindowsCannotCarryKeepNothing) {
    ScratchDir dir(L"names-clean");
    const fs::path install_dir = dir.path() / L"client";
    fs::create_directories(install_dir / L"data");
    for (const wchar_t* name : {L"Orlix.exe", L"GameData.pak", L"data\\a.pak"}) wintest::write_bytes(install_dir / name, "x");
    auto cleaned = clean(install_dir, "Orlix.exe\nGAMEDA~1.PAK\nCON\nNUL.txt\nOrlix.exe:Zone.Identifier\ndata./a.pak\n");
    ASSERT_TRUE(cleaned.ok()) << cleaned.error();
    EXPECT_EQ(names_in(install_dir), (std::set<std::wstring>{L"Orlix.exe"}));
}

}  // namespace
}  // namespace orlix::updater
