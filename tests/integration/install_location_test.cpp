// The default installation directory from real folders: what the system says
// about the launcher's folder decides, and nothing is created on the way.
// (That a folder of the machine's sends the player to their own data folder
// needs a user other than root: test stage 65 shows it with the installed
// package.)

#include "commands/launcher/install_location.hpp"

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "platform/dir_access.hpp"
#include "support/temp_dir.hpp"

namespace orlix::launcher {
namespace {

namespace fs = std::filesystem;

class FolderLocations final : public platform::SystemLocations {
public:
    FolderLocations(fs::path executable, fs::path player_data) : m_executable(std::move(executable)), m_player_data(std::move(player_data)) {}
    fs::path temp_dir() const override { return fs::temp_directory_path(); }
    std::optional<fs::path> executable_path() const override { return m_executable; }
    std::optional<fs::path> player_data_dir() const override { return m_player_data; }

private:
    fs::path m_executable;
    fs::path m_player_data;
};

struct InstallLocationFixture : ::testing::Test {
    test::TempDir dir;
    fs::path player_data = dir / "data" / "orlix-launcher";
};

TEST_F(InstallLocationFixture, AWritableLauncherFolderKeepsTheGameBesideIt) {
    fs::create_directories(dir / "launcher");
    EXPECT_EQ(platform::may_create_entries_in(dir / "launcher"), platform::MayCreate::Yes);
    const FolderLocations locations(dir / "launcher" / "Launcher", player_data);
    EXPECT_EQ(default_install_dir(locations), path_to_utf8_lossy(dir / "launcher" / "client"));
    EXPECT_FALSE(fs::exists(dir / "launcher" / "client"));
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(InstallLocationFixture, AFolderThatCannotBeJudgedSendsThePlayerToTheirOwn) {
    // A launcher folder that is gone (or unreadable) is no place to create the game in.
    EXPECT_EQ(platform::may_create_entries_in(dir / "gone"), platform::MayCreate::No);
    const FolderLocations locations(dir / "gone" / "Launcher", player_data);
    EXPECT_EQ(default_install_dir(locations), path_to_utf8_lossy(player_data / "client"));
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(InstallLocationFixture, AClientAlreadyBesideTheLauncherStays) {
    fs::create_directories(dir / "launcher" / "client");
    const FolderLocations locations(dir / "launcher" / "Launcher", player_data);
    EXPECT_EQ(default_install_dir(locations), path_to_utf8_lossy(dir / "launcher" / "client"));
}

}  // namespace
}  // namespace orlix::launcher
