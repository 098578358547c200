/*
 * Checks how the version of an installation is read: version.txt counts only beside an entry named
 * Orlix.exe, and its text is trimmed at both ends. The cases that are no installation give an
 * empty string. Each test has its own TempDir, and later steps build on the files that earlier
 * ones left there.
 */
#include "commands/updater/installed_version.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace orlix::updater {
namespace {

using test::TempDir;
using test::write_file;

TEST(InstalledVersion, TrimsUnicodeWhiteSpaceButKeepsInnerSpace) {
    TempDir dir;
    write_file(dir / "Orlix.exe", "");
    // A no-break space in front and an ideographic space at the end, both of several bytes in
    // UTF-8, must go as well.
    write_file(dir / "version.txt", "\xC2\xA0 1.4 beta\r\n\t\xE3\x80\x80");
    EXPECT_EQ(read_local_version(dir.path()), "1.4 beta");
}

TEST(InstalledVersion, CrLfAfterVersion) {
    TempDir dir;
    write_file(dir / "Orlix.exe", "");
    write_file(dir / "version.txt", "1.4.2\r\n");
    EXPECT_EQ(read_local_version(dir.path()), "1.4.2");
}

TEST(InstalledVersion, NotInstalledCases) {
    TempDir dir;
    write_file(dir / "version.txt", "1.0.0");
    EXPECT_EQ(read_local_version(dir.path()), "") << "no game executable";

    // Stays in place from here on, so the checks up to the removal of version.txt's directory
    // depend on version.txt alone.
    write_file(dir / "Orlix.exe", "");
    write_file(dir / "version.txt", " \r\n ");
    EXPECT_EQ(read_local_version(dir.path()), "") << "white space only";

    write_file(dir / "version.txt", "1.0\xFF");
    EXPECT_EQ(read_local_version(dir.path()), "") << "not UTF-8";

    std::filesystem::remove(dir / "version.txt");
    EXPECT_EQ(read_local_version(dir.path()), "") << "no version.txt";

    std::filesystem::create_directory(dir / "version.txt");
    EXPECT_EQ(read_local_version(dir.path()), "") << "a directory named version.txt";
    std::filesystem::remove(dir / "version.txt");

    EXPECT_EQ(read_local_version(dir / "missing"), "") << "no directory";
}

TEST(InstalledVersion, AnyKindOfEntryNamedLikeTheGameCounts) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Orlix.exe");
    write_file(dir / "version.txt", "1.0.0");
    EXPECT_EQ(read_local_version(dir.path()), "1.0.0") << "a directory";

    // The directory has to go before a link can take its name.
    std::filesystem::remove(dir / "Orlix.exe");
    std::error_code no_links;
    std::filesystem::create_symlink(dir / "nowhere", dir / "Orlix.exe", no_links);
    // Windows makes links only with a privilege, Wine not at all.
    if (no_links) GTEST_SKIP() << "no symbolic link can be made here: " << no_links.message();
    // A check that follows links would find nothing here; the link itself must count.
    EXPECT_EQ(read_local_version(dir.path()), "1.0.0") << "a dangling link";
}

}  // namespace
}  // namespace orlix::updater
