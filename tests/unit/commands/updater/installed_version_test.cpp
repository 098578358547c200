#include "commands/updater/installed_version.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/temp_dir.hpp"

namespace orlix::updater {
namespace {

using test::TempDir;
using test::write_file;

TEST(InstalledVersion, TrimsUnicodeWhiteSpaceButKeepsInnerSpace) {
    TempDir dir;
    write_file(dir / "Orlix.exe", "");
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

// What a hostile archive or a local user may leave as version.txt: anything
// but a small regular file reads as not installed, without blocking or
// reading on (a FIFO with no writer, /dev/zero, an 8 GiB file).
TEST(InstalledVersion, OnlyASmallRegularFileIsRead) {
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make;  // false: cannot be made here
        const char* expected;
    };
    const auto sized = [](std::uintmax_t size) {
        return [size](const std::filesystem::path& at) {
            write_file(at, "");
            // Sparse, so no disk is used; a file system whose files stop
            // at 4 GiB cannot hold the case at all.
            std::error_code too_large;
            std::filesystem::resize_file(at, size, too_large);
            return !too_large;
        };
    };
    const auto link_to = [](std::filesystem::path target) {
        return [target](const std::filesystem::path& at) {
            std::error_code no_links;
            std::filesystem::create_symlink(target, at, no_links);
            return !no_links;
        };
    };
    const auto text = [](std::string content) {
        return [content](const std::filesystem::path& at) {
            write_file(at, content);
            return true;
        };
    };
    TempDir other;
    write_file(other / "real.txt", "2.0.0");
    const Case cases[] = {
        {"exactly_64_KiB", text("1.0.0" + std::string(64 * 1024 - 5, ' ')), "1.0.0"},
        {"one_byte_over_64_KiB", text("1.0.0" + std::string(64 * 1024 - 4, ' ')), ""},
        // Past 4 GiB, where a size no longer fits 32 bits.
        {"huge_sparse_file", sized((std::uintmax_t{1} << 32) + 100), ""},
        {"link_to_a_regular_file", link_to(other / "real.txt"), ""},
#ifndef _WIN32
        {"link_to_dev_zero", link_to("/dev/zero"), ""},
        {"fifo_without_writer", [](const std::filesystem::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, ""},
#endif
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "Orlix.exe", "");
        if (!c.make(dir / "version.txt")) {
            // Windows makes links only with a privilege, Wine not at all.
            std::cout << c.name << ": cannot be made here, skipped\n";
            continue;
        }
        EXPECT_EQ(read_local_version(dir.path()), c.expected) << c.name;
    }
}

TEST(InstalledVersion, AnyKindOfEntryNamedLikeTheGameCounts) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Orlix.exe");
    write_file(dir / "version.txt", "1.0.0");
    EXPECT_EQ(read_local_version(dir.path()), "1.0.0") << "a directory";

    std::filesystem::remove(dir / "Orlix.exe");
    std::error_code no_links;
    std::filesystem::create_symlink(dir / "nowhere", dir / "Orlix.exe", no_links);
    // Windows makes links only with a privilege, Wine not at all.
    if (no_links) GTEST_SKIP() << "no symbolic link can be made here: " << no_links.message();
    EXPECT_EQ(read_local_version(dir.path()), "1.0.0") << "a dangling link";
}

}  // namespace
}  // namespace orlix::updater
