// The choice of the default installation directory: beside the launcher, or
// the player's data folder when the player may not create "client" there.

#include "commands/launcher/install_location.hpp"

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"

namespace orlix::launcher {
namespace {

namespace fs = std::filesystem;

const fs::path machine_exe = fs::path("/usr") / "bin" / "orlix-launcher";
const fs::path player_data = fs::path("/home") / "player" / ".local" / "share" / "orlix-launcher";
const std::string beside = path_to_utf8_lossy(fs::path("/usr") / "bin" / "client");
const std::string in_player_data = path_to_utf8_lossy(player_data / "client");

struct ChoiceCase {
    const char* name;
    InstallDirFacts facts;
    std::string expected;
};

class DefaultInstallDirChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DefaultInstallDirChoice, Chooses) { EXPECT_EQ(choose_default_install_dir(GetParam().facts), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultInstallDirChoice,
    ::testing::Values(
        // A launcher in a folder of the player's own keeps its game beside it.
        ChoiceCase{"writable", {machine_exe, ClientBeside::Missing, BesideWritable::Yes, player_data}, beside},
        // Installed for the machine: the player's own folder.
        ChoiceCase{"not_writable", {machine_exe, ClientBeside::Missing, BesideWritable::No, player_data}, in_player_data},
        // A game already beside the launcher (made by an administrator, or by
        // an earlier version) stays where it is.
        ChoiceCase{"client_present", {machine_exe, ClientBeside::Present, BesideWritable::No, player_data}, beside},
        // No better place known: beside, whose failure the install will name.
        ChoiceCase{"no_player_folder", {machine_exe, ClientBeside::Missing, BesideWritable::No, std::nullopt}, beside},
        ChoiceCase{"unknown_executable_not_writable", {std::nullopt, ClientBeside::Missing, BesideWritable::No, player_data},
                   in_player_data},
        ChoiceCase{"unknown_executable_writable", {std::nullopt, ClientBeside::Missing, BesideWritable::Yes, player_data},
                   path_to_utf8_lossy(fs::path(".") / "client")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherDir, IsTheExecutablesParentOrTheCurrentDirectory) {
    EXPECT_EQ(launcher_dir(machine_exe), fs::path("/usr") / "bin");
    EXPECT_EQ(launcher_dir(std::nullopt), fs::path("."));
    EXPECT_EQ(launcher_dir(fs::path("Launcher")), fs::path("."));
}

}  // namespace
}  // namespace orlix::launcher
