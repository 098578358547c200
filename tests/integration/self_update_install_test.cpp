// Installing a verified package: the Linux launcher's executable replaced in
// place, and a Windows installer put on disk with its command line (started
// for real only under Wine).

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "self_update/executable_install.hpp"
#include "self_update/installer_files.hpp"
#include "support/temp_dir.hpp"

namespace orlix::self_update {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Applies update packages to files in temporary directories and checks what ends up on disk.
// install_launcher_executable() replaces an existing executable, and its failures must leave the
// old one as it was. prepare_installer() writes or unpacks a package under the temporary root of
// its setup and returns a program with its parameters. No installer is started here, so the tests
// compare those two values as text. The last test asks safe_entry_path() directly which archive
// names it accepts and in what form it returns them.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A ZIP archive with the given entries, in order, written by Python's zipfile
// (an independent writer that also accepts names like "../x").
std::vector<std::uint8_t> make_zip(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The archive has a fixed name and is opened for writing, so a second call with the same
    // directory replaces the first archive.
    std::string script = "import zipfile\nwith zipfile.ZipFile('" + (dir / "made.zip").string() +
                         "', 'w', zipfile.ZIP_DEFLATED) as z:\n";
    // Names and contents go into single-quoted Python strings without escaping, so they must not
    // contain quotes, backslashes or newlines.
    for (const auto& [name, content] : entries) script += "    z.writestr(" + std::string("'") + name + "', '" + content + "')\n";
    write_file(dir / "make_zip.py", script);
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function has
    // to return one.
    EXPECT_EQ(std::system(("python3 '" + (dir / "make_zip.py").string() + "'").c_str()), 0);
    const auto archive = read_file(dir / "made.zip");
    return {archive.begin(), archive.end()};
}

mode_t mode_of(const fs::path& path) {
    // Zeroed, so that a failed stat() yields mode 0 and not leftover memory.
    struct stat status{};
    ::stat(path.c_str(), &status);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100755
    // becomes 0755.
    return status.st_mode & 07777;
}

TEST(ExecutableInstall, ElfPackageReplacesTheExecutableKeepingItsMode) {
    // Several modes are tried because a replacement that merely took a default mode could match
    // one of them by chance.
    for (const mode_t mode : {0755, 0750, 0700}) {
        TempDir dir;
        const auto target = dir / "Launcher";
        write_file(target, "old launcher");
        ::chmod(target.c_str(), mode);

        const std::string package = "\x7f" "ELF new launcher";
        const auto installed = install_launcher_executable(bytes_of(package), target);
        ASSERT_TRUE(installed.ok()) << installed.error();
        EXPECT_EQ(read_file(target), package);
        EXPECT_EQ(mode_of(target), mode);
        // Nothing but the executable is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(ExecutableInstall, AnythingButAnElfExecutableLeavesTheLauncherAlone) {
    TempDir dir;
    const auto target = dir / "Launcher";
    write_file(target, "old launcher");
    // The third package is one byte short of the four-byte ELF magic, so the length has to be
    // checked before the bytes are compared.
    for (const std::string& package : {std::string("MZ installer"), std::string("#!/bin/sh\n"), std::string("\x7f" "EL")}) {
        const auto installed = install_launcher_executable(bytes_of(package), target);
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error(), "the update package is not a launcher executable");
    }
    // Checked once after the loop, because a write by any of the three attempts would still show
    // here.
    EXPECT_EQ(read_file(target), "old launcher");
}

TEST(ExecutableInstall, UnwritableDirectoryFailsWithTheSystemsTextAndLeavesTheLauncher) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    TempDir dir;
    const auto target = dir / "bin" / "Launcher";
    write_file(target, "old launcher");
    ::chmod((dir / "bin").c_str(), 0555);
    // Nothing is asserted until the next line has restored the mode. An ASSERT that returned early
    // would leave a directory that cannot be emptied when the test cleans up.
    const auto installed = install_launcher_executable(bytes_of("\x7f" "ELF"), target);
    ::chmod((dir / "bin").c_str(), 0755);
    ASSERT_FALSE(installed.ok());
    // The launcher file itself is not made read-only; the directory's mode alone stops the
    // install.
    EXPECT_EQ(installed.error(), "Permission denied (os error 13)");
    EXPECT_EQ(read_file(target), "old launcher");
}

TEST(ExecutableInstall, MissingTargetFails) {
    TempDir dir;
    const auto installed = install_launcher_executable(bytes_of("\x7f" "ELF"), dir / "absent");
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "No such file or directory (os error 2)");
    // Installing replaces an executable and does not create one, and a failed attempt leaves no
    // partial file behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

InstallerSetup setup_in(const TempDir& dir) {
    InstallerSetup setup;
    setup.temp_root = dir / "tmp";
    fs::create_directories(setup.temp_root);
    // One argument has a space and a final backslash, one starts with a slash and one is plain,
    // because the two kinds of installer quote these differently.
    setup.launcher_arguments = {R"(C:\My Games\)", "/x", "plain"};
    setup.system_root = R"(C:\windows)";
    return setup;
}

// The single directory made under the temporary root.
fs::path updater_directory(const InstallerSetup& setup) {
    // Takes the first entry without looking for others, and directory order is unspecified. The
    // setup must therefore have been used for a single prepare_installer() call.
    auto first = fs::directory_iterator(setup.temp_root);
    EXPECT_NE(first, fs::directory_iterator());
    return first->path();
}

TEST(InstallerFiles, ExecutableInstallerIsWrittenAndGetsTheLaunchersArguments) {
    TempDir dir;
    const auto setup = setup_in(dir);
    const auto launch = prepare_installer("0.2.0", bytes_of("MZ installer"), setup);
    ASSERT_TRUE(launch.ok()) << launch.error();

    const auto directory = updater_directory(setup);
    // Only the start of the name is compared; what follows the last hyphen is left open.
    EXPECT_EQ(directory.filename().string().rfind("Orlix-0.2.0-updater-", 0), 0u) << directory;
    EXPECT_EQ(launch->program, directory / "Orlix-0.2.0-installer.exe");
    EXPECT_EQ(read_file(launch->program), "MZ installer");
    // The path is quoted for its space and its final backslash doubled, as a single one would
    // escape the closing quote. "/x" is quoted although it has no space, and plain is left bare.
    EXPECT_EQ(launch->parameters, R"(/P /R /UPDATE /ARGS "C:\My Games\\" "/x" plain)");
}

TEST(InstallerFiles, WindowsInstallerPackageRunsUnderMsiexec) {
    TempDir dir;
    auto setup = setup_in(dir);
    // No file name is passed in, so the kind of installer has to be told from these leading bytes.
    const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";
    auto launch = prepare_installer("0.2.0", bytes_of(msi), setup);
    ASSERT_TRUE(launch.ok()) << launch.error();
    const auto package = updater_directory(setup) / "Orlix-0.2.0-installer.msi";
    EXPECT_EQ(read_file(package), msi);
    EXPECT_EQ(launch->program, fs::path(R"(C:\windows\System32\msiexec.exe)"));
    // The whole LAUNCHAPPARGS value stands in quotes, so the quotes around the path are doubled
    // inside it. Unlike the .exe command line, the final backslash stays single and /x is not
    // quoted.
    EXPECT_EQ(launch->parameters, "/i \"" + package.string() +
                                      R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""C:\My Games\"" /x plain")");

    // Without a system root there is no full path to build, so the bare program name is returned.
    setup.system_root.reset();
    setup.temp_root = dir / "tmp2";
    fs::create_directories(setup.temp_root);
    launch = prepare_installer("0.2.0", bytes_of(msi), setup);
    ASSERT_TRUE(launch.ok()) << launch.error();
    EXPECT_EQ(launch->program, fs::path("msiexec.exe"));
}

TEST(InstallerFiles, ZipPackageIsExtractedAndItsFirstInstallerTaken) {
    TempDir dir;
    const auto setup = setup_in(dir);
    // The order matters: the escaping .exe comes first but is skipped, which leaves the .msi,
    // ahead of later.exe, as the first installer.
    const auto archive = make_zip(dir, {{"readme.txt", "hello"},
                                        {"../escaped.exe", "MZ escaped"},
                                        {"sub/Setup.msi", "msi bytes"},
                                        {"later.exe", "MZ later"}});
    const auto launch = prepare_installer("0.2.0", archive, setup);
    ASSERT_TRUE(launch.ok()) << launch.error();

    const auto extracted = updater_directory(setup) / "Orlix-0.2.0-installer";
    EXPECT_EQ(read_file(extracted / "readme.txt"), "hello");
    EXPECT_EQ(read_file(extracted / "sub" / "Setup.msi"), "msi bytes");
    EXPECT_EQ(read_file(extracted / "later.exe"), "MZ later");
    // Seen from the extraction directory, "../" leads to the updater directory; the next line
    // looks one level higher, in the temporary root.
    EXPECT_FALSE(fs::exists(updater_directory(setup) / "escaped.exe"));
    EXPECT_FALSE(fs::exists(setup.temp_root / "escaped.exe"));

    EXPECT_EQ(launch->program, fs::path(R"(C:\windows\System32\msiexec.exe)"));
    EXPECT_EQ(launch->parameters.rfind("/i \"" + (extracted / "sub" / "Setup.msi").string() + "\" /passive", 0), 0u)
        << launch->parameters;
}

TEST(InstallerFiles, ZipWithOnlyAnExecutableStartsIt) {
    TempDir dir;
    const auto setup = setup_in(dir);
    const auto launch = prepare_installer("0.2.0", make_zip(dir, {{"setup.exe", "MZ"}}), setup);
    ASSERT_TRUE(launch.ok()) << launch.error();
    EXPECT_EQ(launch->program, updater_directory(setup) / "Orlix-0.2.0-installer" / "setup.exe");
    EXPECT_EQ(launch->parameters.rfind("/P /R /UPDATE /ARGS ", 0), 0u);
}

TEST(InstallerFiles, PackagesThatAreNoInstallerFail) {
    TempDir dir;
    const auto setup = setup_in(dir);
    // The second name contains .EXE, but its extension is .txt, so it must not count as an
    // installer.
    auto launch = prepare_installer("0.2.0", make_zip(dir, {{"readme.txt", "x"}, {"setup.EXE.txt", "x"}}), setup);
    ASSERT_FALSE(launch.ok());
    EXPECT_EQ(launch.error(), "the update archive holds no .exe or .msi installer");

    // Besides a Linux executable, these are packages too short for the marks they begin: one byte
    // of "MZ", nothing at all, and three of the four bytes that open a ZIP entry.
    for (const std::string& package : {std::string("\x7f" "ELF"), std::string("M"), std::string(), std::string("PK\x03")}) {
        launch = prepare_installer("0.2.0", bytes_of(package), setup);
        ASSERT_FALSE(launch.ok());
        EXPECT_EQ(launch.error(), "the update package is not a Windows installer");
    }
}

TEST(InstallerFiles, UnwritableTemporaryDirectoryFails) {
    TempDir dir;
    auto setup = setup_in(dir);
    // Neither directory in this path exists, so the failure shows that the temporary root is
    // expected to be there and is not created.
    setup.temp_root = dir / "absent" / "tmp";
    const auto launch = prepare_installer("0.2.0", bytes_of("MZ"), setup);
    ASSERT_FALSE(launch.ok());
    EXPECT_EQ(launch.error(), "No such file or directory (os error 2)");
}

TEST(InstallerFiles, EntryNamesThatWouldLeaveTheDirectory) {
    struct Case {
        const char* name;
        const char* path;  // nullptr: skipped
    };
    // Both slashes separate parts, and empty or "." parts are dropped, so "./a//b/" becomes "a/b".
    // A ".." part is refused even where the result would stay inside, as in "a\..\x.exe", while
    // dots within a name such as "a..b" are fine. A leading slash, a colon, or a name with nothing
    // left is refused too.
    const Case cases[] = {
        {"setup.exe", "setup.exe"},
        {"a/b/setup.msi", "a/b/setup.msi"},
        {"a\\b\\setup.msi", "a/b/setup.msi"},
        {"./a//b/", "a/b"},
        {"a/./b", "a/b"},
        {"../x.exe", nullptr},
        {"a/../../x.exe", nullptr},
        {"a\\..\\x.exe", nullptr},
        {"/etc/x.exe", nullptr},
        {"\\x.exe", nullptr},
        {"C:/x.exe", nullptr},
        {"x.exe:stream", nullptr},
        {"", nullptr},
        {"./", nullptr},
        {"..", nullptr},
        {"a..b/x", "a..b/x"},
    };
    for (const auto& c : cases) {
        const auto path = safe_entry_path(c.name);
        if (!c.path) {
            EXPECT_FALSE(path.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(path.has_value()) << c.name;
        // generic_string() writes forward slashes on every platform, so one expected text serves
        // for both.
        EXPECT_EQ(path->generic_string(), c.path) << c.name;
    }
}

}  // namespace
}  // namespace orlix::self_update
