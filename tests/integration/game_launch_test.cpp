// launch_game with a real account service, real files in a private temporary
// directory and a stand-in game that records that it ran.

#include "commands/launcher/game_launch.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "support/https_test_server.hpp"
#include "support/invoke_runner.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_dir.hpp"

namespace orlix::launcher {
namespace {

using test::HttpsTestServer;
using test::read_file;
using test::TempDir;
using test::write_file;

// The system's own implementations, with the temporary directory moved into the test's.
class TestLocations final : public platform::SystemLocations {
public:
    explicit TestLocations(std::filesystem::path temp) : m_temp(std::move(temp)) {}
    std::filesystem::path temp_dir() const override { return m_temp; }
    std::optional<std::filesystem::path> executable_path() const override { return std::nullopt; }
    std::optional<std::filesystem::path> player_data_dir() const override { return std::nullopt; }

private:
    std::filesystem::path m_temp;
};

// Members are built from top to bottom, and the order matters: temp and game are derived from dir,
// locations takes temp, and platform is made from the four members above it. Each test gets a
// fresh fixture, so a token file or marker from one test is not seen by another.
struct LaunchFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path temp = dir / "tmp";
    std::filesystem::path game = dir / "game";
    TestLocations locations{temp};
    test::MemoryCredentialStore credentials;
    std::unique_ptr<platform::ProcessStarter> processes = platform::make_system_process_starter();
    std::unique_ptr<platform::DiskSpace> disk_space = platform::make_system_disk_space();
    platform::Platform platform{credentials, locations, *processes, *disk_space};
    std::string launcher_reply = R"({"token":"launch-\u00e9-1"})";
    // The route reads launcher_reply when a request arrives, not when the server is set up, so a
    // test can change the reply between launches. As the last member, the server is destroyed
    // first, while the string its handler uses still exists.
    HttpsTestServer server{[this](httplib::Server& routes) {
        routes.Post("/auth/launcher-token", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(launcher_reply, "application/json");
        });
    }};

    // The member initializers only compute these paths. Both directories have to exist before a
    // test writes the game or the token file into them.
    LaunchFixture() {
        std::filesystem::create_directories(temp);
        std::filesystem::create_directories(game);
    }
    // Follows the fixture's temp, not locations: after a test has replaced locations, this still
    // names the file in the original directory.
    std::filesystem::path token_file() const { return temp / "orlix_launch.token"; }

    // A stand-in game: writes its argument count and working directory into
    // `marker`. Written without execute permission, as extraction leaves it.
    void install_stand_in_game(const std::filesystem::path& marker) {
        // The #! line lets the kernel run the file as a shell script in spite of its name. Started
        // without arguments in /work, it writes "0 /work" and a line break.
        write_file(game / "Orlix.exe", "#!/bin/sh\necho \"$# $(pwd)\" > '" + marker.string() + "'\n");
        // This replaces the whole mode with 0600. A file without any execute bit cannot be
        // started, even by root, so the marker can appear only if the launch adds that permission
        // first.
        std::filesystem::permissions(game / "Orlix.exe", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
};

// The game runs as a process of its own, so its marker may appear after launch_game has returned.
// Polls up to 1000 times at 10 ms, about ten seconds, and returns false if the file is still
// missing.
bool wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the marker when it opens the redirection, before echo has written to it.
    // The short pause gives the text time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(path);
}

TEST_F(LaunchFixture, WritesTheTokenPrivatelyAndStartsTheGame) {
    const auto marker = dir / "ran";
    install_stand_in_game(marker);
    // The directory is passed with a trailing slash here and without one in the other tests, so
    // both spellings have to lead to the same Orlix.exe.
    const Status launched = launch_game(server.settings(), platform, game.string() + "/", "session-1");
    ASSERT_TRUE(launched.ok()) << launched.error();

    EXPECT_EQ(read_file(token_file()), "launch-\xc3\xa9-1") << "UTF-8 bytes only, no line break";
    struct stat status {};
    ASSERT_EQ(::stat(token_file().c_str(), &status), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file with mode 0100600 gives 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    ASSERT_TRUE(wait_for_file(marker));
    EXPECT_EQ(read_file(marker), "0 " + std::filesystem::current_path().string() + "\n")
        << "no arguments, the launcher's working directory";
    // The server logs an exchange after its reply went out; give it a moment.
    for (int i = 0; i < 200 && server.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto requests = server.requests();
    // Exactly one exchange per launch; the assertion also guards the index below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.find("Authorization")->second, "Bearer session-1");
}

TEST_F(LaunchFixture, TokenFileHoldsOnlyTheLatestToken) {
    const auto marker = dir / "ran";
    install_stand_in_game(marker);
    // The old text has 30 bytes and the new token 11. Writing over it without truncating would
    // leave 19 old bytes at the end.
    write_file(token_file(), "an older and much longer token");
    ::chmod(token_file().c_str(), 0644);
    ASSERT_TRUE(launch_game(server.settings(), platform, game.string(), "s").ok());
    EXPECT_EQ(read_file(token_file()), "launch-\xc3\xa9-1");
    // The mode given when opening a file counts only if the file is created. This one exists
    // already with 0644, so its mode has to be changed separately.
    struct stat status {};
    ASSERT_EQ(::stat(token_file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "an earlier file of ours is narrowed to the owner";
}

TEST_F(LaunchFixture, PlantedSymbolicLinkIsRefusedNotFollowed) {
    const auto target = dir / "victim";
    // The target exists and is writable, so a write that followed the link would succeed and
    // replace "keep".
    write_file(target, "keep");
    std::filesystem::create_symlink(target, token_file());
    install_stand_in_game(dir / "ran");

    const Status launched = launch_game(server.settings(), platform, game.string(), "s");
    ASSERT_FALSE(launched.ok());
    // The text comes from writing the token, so it lacks the "Failed to launch game: " prefix that
    // a failed start gets.
    EXPECT_EQ(launched.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(target), "keep");
    // An absent marker cannot be waited for. The pause gives a game that was started by mistake
    // time to leave one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(dir / "ran")) << "the game is not started";
}

// Fixes the order of steps: exchange, token file, start. A failed start does not take the token
// file back.
TEST_F(LaunchFixture, MissingGameFailsAfterTheTokenWasWritten) {
    const Status launched = launch_game(server.settings(), platform, (dir / "nowhere").string(), "s");
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error(), "Failed to launch game: No such file or directory (os error 2)");
    EXPECT_EQ(read_file(token_file()), "launch-\xc3\xa9-1");
}

TEST_F(LaunchFixture, UnwritableTemporaryDirectoryStopsBeforeTheStart) {
    install_stand_in_game(dir / "ran");
    // platform was built with this same object, so assigning to it changes the directory the
    // launch sees without building a new platform.
    locations = TestLocations(dir / "no-such-dir");
    const Status launched = launch_game(server.settings(), platform, game.string(), "s");
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error(), "No such file or directory (os error 2)");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST_F(LaunchFixture, FailedExchangeLeavesTheTokenFileAlone) {
    install_stand_in_game(dir / "ran");
    write_file(token_file(), "earlier");
    // A reply with neither token nor error gives the fixed text; an error in the reply is passed
    // on word for word.
    for (const auto& [reply, text] : std::vector<std::pair<std::string, std::string>>{
             {"{}", "Failed to get launcher token."}, {R"({"error":"Play time is over."})", "Play time is over."}}) {
        launcher_reply = reply;
        const Status launched = launch_game(server.settings(), platform, game.string(), "s");
        ASSERT_FALSE(launched.ok());
        EXPECT_EQ(launched.error(), text);
        // The earlier content must survive, so the file may not be opened for truncation before a
        // token has been received.
        EXPECT_EQ(read_file(token_file()), "earlier");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

// The token file lies in the subject's temporary directory (TMPDIR on Linux,
// the prefix's TEMP under Wine: test::subject_temp_dir). A game in a directory
// that does not exist fails with each system's own text: POSIX has one error
// for a missing file and a missing directory, Windows two.
TEST(LaunchCommand, ThroughInvokeUsesTheTemporaryDirectory) {
    const std::string missing_game = test::invoke_subject() == test::InvokeSubject::Wine
                                         ? "Failed to launch game: Path not found. (os error 3)"
                                         : "Failed to launch game: No such file or directory (os error 2)";
    TempDir dir;
    const auto temp = test::subject_temp_dir(dir.path());
    // Under Wine this directory belongs to the prefix and not to the test, so a token of an
    // earlier run may lie there. Removing a file that does not exist is no error.
    std::filesystem::remove(temp.path / "orlix_launch.token");
    HttpsTestServer server([](httplib::Server& routes) {
        routes.Post("/auth/launcher-token", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"token":"via-invoke"})", "application/json"); });
    });
    auto environment = temp.environment;
    // The command runs in another process, which cannot be handed a settings object; the server's
    // address and certificate file reach it as environment variables.
    environment.insert({{"ORLIX_ACCOUNT_URL", server.url()}, {"ORLIX_CA_FILE", test::subject_path(server.ca_file())}});
    const Json args{{"installDir", test::subject_path(dir / "none")}, {"sessionToken", "s"}};
    const auto output = test::run_invoke({"launch_game", to_compact_json(args)}, environment);
    ASSERT_EQ(output.lines.size(), 1u) << output.stderr_text;
    EXPECT_EQ(output.last_line(), to_compact_json(Json{{"err", missing_game}}));
    EXPECT_EQ(read_file(temp.path / "orlix_launch.token"), "via-invoke");
}

}  // namespace
}  // namespace orlix::launcher
