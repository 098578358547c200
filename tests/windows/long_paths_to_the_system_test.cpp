// What reaches the system when a path passes 260 characters. Wine takes a
// plain path of any length, so a run that succeeds shows nothing by itself;
// the file layer's record of each call (platform/windows/system_calls.hpp)
// shows the form that Windows would have been given: the extended-length one
// for every file operation, the plain one in command lines and parameters.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "../unit/zip/zip_test_kit.hpp"
#include "commands/updater/archive_extraction.hpp"
#include "platform/directories.hpp"
#include "platform/files.hpp"
#include "platform/private_file.hpp"
#include "platform/processes.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/system_calls.hpp"
#include "self_update/installer_files.hpp"
#include "windows_test_support.hpp"

namespace orlix {
namespace {

namespace fs = std::filesystem;
using platform::windows::long_path;
using platform::windows::SystemCall;
using platform::windows::SystemCallRecording;
using wintest::CountingSink;
using wintest::ScratchDir;
using zip::test::ArchiveWriter;
using zip::test::CraftedEntry;

bool is_extended(std::wstring_view path) { return path.starts_with(L"\\\\?\\"); }

// A directory below `base` whose path is longer than 300 characters, made.
fs::path long_directory(const fs::path& base) {
    fs::path dir = base;
    // Each level adds a separator and a name of 56 characters, well within the 255 that a single
    // name may have. From a base of 60 characters, four levels give 288 and the fifth 345, where
    // the loop stops.
    for (int level = 0; dir.native().size() <= 300; ++level) {
        dir /= L"A player's rather long folder name " + std::to_wstring(level) + std::wstring(20, L'x');
    }
    const auto made = platform::create_directories(dir);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here
    // and the path is returned all the same.
    EXPECT_TRUE(made.ok()) << made.error();
    return dir;
}

// Returns void so that the ASSERT macros work. They leave this helper alone: the calling test runs
// on after a failure.
void write_file(const fs::path& path, const std::string& bytes) {
    auto file = platform::OutputFile::create(path);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}).ok());
    ASSERT_TRUE(file->close().ok());
}

std::string archive_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<CraftedEntry> crafted;
    for (const auto& [name, data] : entries) crafted.push_back(CraftedEntry::stored(name, data));
    return ArchiveWriter().build(crafted);
}

// One line for each call, the function and then its arguments in brackets, such as CreateFileW
// [\\?\C:\a]. Going through fs::path turns the wide text into the narrow text that the failure
// messages take.
std::string shown(const std::vector<SystemCall>& calls) {
    std::string text;
    for (const auto& call : calls) {
        text += fs::path(call.function).string();
        for (const auto& argument : call.arguments) text += " [" + fs::path(argument).string() + "]";
        text += "\n";
    }
    return text;
}

// Every file and directory call of the recording took the extended form.
void expect_file_calls_extended(const std::vector<SystemCall>& calls) {
    for (const auto& call : calls) {
        // Other functions are passed over, since a CreateProcessW call rightly carries a plain
        // path in its command line. An empty recording passes too, so the tests also look for a
        // certain call or count the calls.
        if (call.function != L"CreateFileW" && call.function != L"CreateDirectoryW") continue;
        EXPECT_TRUE(is_extended(call.arguments.at(0))) << shown({call});
    }
}

// Compares the first argument character for character, so the caller must give the form it
// expects: the plain path does not match a call made with long_path(path).
bool has_call(const std::vector<SystemCall>& calls, std::wstring_view function, const fs::path& path) {
    return std::any_of(calls.begin(), calls.end(), [&](const SystemCall& call) {
        return call.function == function && call.arguments.at(0) == path.native();
    });
}

TEST(WindowsLongPathCalls, TheStagedArchiveAndItsEntriesGoByTheExtendedForm) {
    ScratchDir scratch(L"calls-install");
    const fs::path install_dir = long_directory(scratch.path());
    const fs::path staging = install_dir / L".patch_tmp";
    ASSERT_TRUE(platform::create_directories(staging).ok());
    const fs::path archive = staging / L"1.0.0.zip";
    // Guards the test's premise: with a short path the checks below would say nothing about long
    // ones.
    ASSERT_GT(archive.native().size(), 300u);
    write_file(archive, archive_of({{"data/", ""}, {"data/a.pak", "a"}, {"Orlix.exe", "game"}}));

    CountingSink events;
    const auto disk_space = platform::make_system_disk_space();
    // Begins after the archive is written, so that the set-up's own file calls are not counted
    // among those of the extraction.
    SystemCallRecording recording;
    auto extracted = updater::extract_archive(archive, install_dir, events, *disk_space);
    const auto calls = recording.calls();
    ASSERT_TRUE(extracted.ok()) << extracted.error();
    EXPECT_EQ(events.count, 3);

    EXPECT_TRUE(has_call(calls, L"CreateFileW", long_path(archive))) << shown(calls);
    // has_call above compares with whatever long_path returns, and would also pass if that were
    // the path unchanged. This line pins down that it has the prefix.
    EXPECT_TRUE(is_extended(long_path(archive).native()));
    expect_file_calls_extended(calls);
    const auto files = std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.function == L"CreateFileW"; });
    // A lower bound, because further opens are no error. The directory entry data/ adds nothing to
    // the three expected here: the archive, a.pak and Orlix.exe.
    EXPECT_GE(files, 3) << "the archive and its two files\n" << shown(calls);
    // Reads by the plain path what was extracted, which shows that the recorded calls led to the
    // file a caller would look for.
    auto read = platform::read_whole_file(install_dir / L"data" / L"a.pak");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, "a");
}

TEST(WindowsLongPathCalls, TheTokenFileGoesByTheExtendedForm) {
    ScratchDir scratch(L"calls-token");
    const fs::path token = long_directory(scratch.path()) / L"orlix_launch.token";
    SystemCallRecording recording;
    const auto error = platform::write_private_file(token, "launch-token");
    const auto calls = recording.calls();
    // The result is an optional error, so an empty one means success, the reverse of the ok()
    // results elsewhere in this file.
    ASSERT_FALSE(error.has_value()) << error->message;
    EXPECT_TRUE(has_call(calls, L"CreateFileW", long_path(token))) << shown(calls);
    expect_file_calls_extended(calls);
    auto read = platform::read_whole_file(token);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, "launch-token");
}

// The system gets the extended form of the program and the game its plain
// path as its command line. Wine 8 starts a program by its extended form (the
// short case runs the game), but refuses one past MAX_PATH, so for the long
// case the call is shown and Wine's answers (extended and plain) are printed.
TEST(WindowsLongPathCalls, TheGameStartsByTheExtendedFormWithItsPlainCommandLine) {
    ScratchDir scratch(L"calls-start");
    auto child = platform::read_whole_file(wintest::program_dir() / ORLIX_MARKER_CHILD);
    ASSERT_TRUE(child.ok()) << child.error();
    const fs::path marker = scratch.path() / L"marker.txt";
    // Set in the test's own environment, from which the started child inherits it. The marker lies
    // directly in the scratch directory, so its path stays short in the long case too.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORLIX_MARKER", marker.c_str()));
    // Both directories are worked out before the first pass; the short one runs the game, the long
    // one shows the call.
    for (const fs::path& dir : {scratch.path() / L"game", long_directory(scratch.path())}) {
        const bool is_long = dir.native().size() > 300;
        const fs::path game = dir / L"Orlix.exe";
        ASSERT_TRUE(platform::create_directories(dir).ok());
        write_file(game, *child);

        SystemCallRecording recording;
        // Kept but not judged yet: in the long case an error is an accepted answer and is merely
        // printed.
        const auto error = platform::make_system_process_starter()->start_detached(game);
        const auto calls = recording.calls();
        // Has to be an ASSERT: the search below is dereferenced without a check, which is valid
        // only if the call was recorded.
        ASSERT_TRUE(has_call(calls, L"CreateProcessW", long_path(game))) << shown(calls);
        EXPECT_TRUE(is_extended(long_path(game).native()));
        const auto start = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.function == L"CreateProcessW"; });
        // The quotes matter because the long folder names contain spaces, at which an unquoted
        // command line would be split into arguments.
        EXPECT_EQ(start->arguments.at(1), L"\"" + game.native() + L"\"") << "the game's command line keeps its plain path";
        if (is_long) {
            // CreateProcessW may write into its command line, so it gets a buffer of its own and
            // not a constant string.
            std::wstring command_line = L"\"" + game.native() + L"\"";
            STARTUPINFOW startup{sizeof startup};
            PROCESS_INFORMATION process{};
            const BOOL plain = CreateProcessW(game.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                              nullptr, &startup, &process);
            // Read at once, before another system call can replace the error code.
            const DWORD plain_error = plain ? 0 : GetLastError();
            if (plain) {
                // Closing the handles does not end the process; it releases this side's references
                // to it.
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
            std::cout << "a program past MAX_PATH, extended form: " << (error ? error->message : "started")
                      << "; plain form: " << (plain ? "started" : "error " + std::to_string(plain_error)) << "\n";
            // The long case ends here whatever Wine answered, as the form of the call was checked
            // above. Waiting for the marker would fail wherever the program was refused.
            continue;
        }
        ASSERT_FALSE(error.has_value()) << error->message;
        // Waits up to 500 * 20 ms = 10 s for the child. It tests for content and not for
        // existence, because the child creates the file empty before it writes the text.
        for (int i = 0; i < 500 && wintest::read_bytes(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The command line holds the program's name alone, so the child sees argc 1 and writes 0.
        EXPECT_EQ(wintest::read_bytes(marker), "ran with 0 argument(s)");
    }
    // A null value removes the variable, so that programs started later from this process do not
    // inherit it.
    SetEnvironmentVariableW(L"ORLIX_MARKER", nullptr);
}

TEST(WindowsLongPathCalls, TheInstallerFilesGoByTheExtendedFormButNeverIntoParameters) {
    ScratchDir scratch(L"calls-installer");
    self_update::InstallerSetup setup;
    // The long directory serves as the temporary root, so whatever is unpacked below it has a long
    // path as well.
    setup.temp_root = long_directory(scratch.path());
    setup.system_root = "C:\\windows";
    const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";
    const std::string zipped = archive_of({{"readme.txt", "hello"}, {"sub/Setup.exe", "MZ setup"}});

    // `installer_ends` is the expected end of the program's path. The Windows Installer case
    // leaves the loop before that check, so its value is not compared.
    struct Case {
        const char* label;
        std::string package;
        const char* installer_ends;
    };
    for (const Case& c : {Case{"executable", "MZ installer", "Orlix-0.2.0-installer.exe"},
                          Case{"Windows Installer package", msi, "Orlix-0.2.0-installer.msi"},
                          Case{"ZIP with an installer", zipped, "Setup.exe"}}) {
        SystemCallRecording recording;
        const std::vector<std::uint8_t> bytes(c.package.begin(), c.package.end());
        const auto launch = self_update::prepare_installer("0.2.0", bytes, setup);
        const auto calls = recording.calls();
        ASSERT_TRUE(launch.ok()) << c.label << ": " << launch.error();
        expect_file_calls_extended(calls);
        const auto creates = std::count_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.function == L"CreateFileW" || call.function == L"CreateDirectoryW";
        });
        // Makes sure that expect_file_calls_extended had calls to judge, since it passes on an
        // empty list.
        EXPECT_GE(creates, 2) << c.label << "\n" << shown(calls);
        // Parameters are text for another program, so the prefix must not occur anywhere in them,
        // not just at the start.
        EXPECT_EQ(launch->parameters.find("\\\\?\\"), std::string::npos) << c.label << ": " << launch->parameters;
        EXPECT_FALSE(is_extended(launch->program.native())) << c.label;
        // For this package the path of interest is in the parameters, which must contain the plain
        // temporary root. The checks below are about a program that is the installer itself.
        if (c.package == msi) {
            EXPECT_NE(launch->parameters.find(setup.temp_root.string()), std::string::npos) << launch->parameters;
            continue;
        }
        EXPECT_TRUE(launch->program.native().ends_with(fs::path(c.installer_ends).native())) << launch->program.string();
        // The program was shown above to lack the prefix, so these are more than 300 characters of
        // plain path.
        EXPECT_GT(launch->program.native().size(), 300u);
        auto read = platform::read_whole_file(launch->program);
        ASSERT_TRUE(read.ok()) << c.label << ": " << read.error();
        // Both remaining installers begin with MZ, the executable given as such and the one inside
        // the ZIP. For the ZIP this shows that the program is the unpacked entry and not the
        // archive.
        EXPECT_EQ(read->substr(0, 2), "MZ") << c.label;
    }
}

}  // namespace
}  // namespace orlix
