// The token file write and the game start under Wine, with a tiny child
// program standing in for the game.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/private_file.hpp"
#include "platform/processes.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

using wintest::read_bytes;
using wintest::ScratchDir;

// Each test works in a ScratchDir of its own and checks both outcomes of a platform call: an empty
// optional for success, or an error with a Windows code and a text. The token test writes a long
// token and then a shorter one to the same name, so bytes left by a missing truncation would show
// in the comparison.
TEST(WindowsTokenFile, CreatesTruncatesAndWritesBytesOnly) {
    ScratchDir dir(L"token");
    const auto file = dir.path() / L"orlix_launch.token";
    ASSERT_FALSE(write_private_file(file, "a considerably longer earlier token").has_value());
    ASSERT_FALSE(write_private_file(file, "launch-\xc3\xa9").has_value());
    EXPECT_EQ(read_bytes(file), "launch-\xc3\xa9") << "no BOM, no line break, nothing left of the earlier token";

    // The parent folder is missing here, not just the file, hence the path error and not
    // ERROR_FILE_NOT_FOUND.
    const auto error = write_private_file(dir.path() / L"missing" / L"orlix_launch.token", "x");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(error->message.empty());
}

TEST(WindowsProcessStart, StartsTheProgramWithoutArgumentsAndLetsItGo) {
    ScratchDir dir(L"launch");
    // The space and the non-ASCII letter matter: a path split at the space would start the wrong
    // program or add arguments.
    const auto game_dir = dir.path() / L"Spiel \u00e9 dir";
    std::filesystem::create_directories(game_dir);
    std::filesystem::copy_file(wintest::program_dir() / ORLIX_MARKER_CHILD, game_dir / L"Orlix.exe");
    const auto marker = dir.path() / L"marker.txt";
    // The child finds the marker's path in the environment it inherits.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORLIX_MARKER", marker.c_str()));

    const auto starter = make_system_process_starter();
    const auto error = starter->start_detached(game_dir / L"Orlix.exe");
    ASSERT_FALSE(error.has_value()) << error->message;
    // The start does not wait for the child, so poll for up to 500 x 20 ms = 10 s; on a timeout
    // the marker is still empty and the comparison below fails.
    for (int i = 0; i < 500 && read_bytes(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_bytes(marker), "ran with 0 argument(s)");
    SetEnvironmentVariableW(L"ORLIX_MARKER", nullptr);
}

TEST(WindowsProcessStart, MissingProgramIsErrorTwo) {
    ScratchDir dir(L"missing");
    // The folder exists and only the program is missing, which gives code 2.
    const auto error = make_system_process_starter()->start_detached(dir.path() / L"Orlix.exe");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(error->message.empty());
}

}  // namespace
}  // namespace orlix::platform
