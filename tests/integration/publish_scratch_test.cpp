// The tool's scratch files in the shared temporary directory: each directory
// is made fresh (a name someone else made first, a link they planted, is never
// used), is the user's alone, and lies under TMPDIR.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "net/client_options.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/private_temp_dir.hpp"
#include "support/publish_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/commands/plan.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/revert.hpp"
#include "tools/publish/stores/s3_store.hpp"

namespace orlix::publish {
namespace {

using namespace fixture_names;

// TMPDIR pointed at a directory of the test's own for as long as it lives.
class TemporaryDirectoryVariable {
public:
    explicit TemporaryDirectoryVariable(const fs::path& dir) {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TemporaryDirectoryVariable() {
        if (m_old) ::setenv("TMPDIR", m_old->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(PrivateTempDirectory, EachIsFreshUnderTmpdirAndTheUsersAlone) {
    TempDir shared;
    const TemporaryDirectoryVariable variable(shared.path());
    auto first = platform::make_private_temp_directory("orlix-x-");
    auto second = platform::make_private_temp_directory("orlix-x-");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(*first, *second);
    for (const fs::path& dir : {*first, *second}) {
        EXPECT_EQ(dir.parent_path(), shared.path());
        EXPECT_EQ(dir.filename().string().rfind("orlix-x-", 0), 0u) << dir;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir))) << dir;
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    }
    ::setenv("TMPDIR", (shared.path() / "missing").c_str(), 1);
    auto nowhere = platform::make_private_temp_directory("orlix-x-");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_NE(nowhere.error().find("No such file or directory"), std::string::npos) << nowhere.error();
}

TEST(PublishScratch, NamesPlantedWhereTheToolOnceWroteAreNeverUsed) {
    TempDir shared;
    test::PublishFixture f;  // its store and builds lie elsewhere
    const TemporaryDirectoryVariable variable(shared.path());
    // Another user's directory and links at the names a process of this id
    // used to take: they must stay as they are, and nothing may go through them.
    const std::string pid = std::to_string(platform::current_process_id());
    const fs::path victim_dir = shared / "victim";
    fs::create_directories(victim_dir);
    write_file(victim_dir / "keep.txt", "theirs");
    const fs::path victim_file = shared / "victim.zip";
    write_file(victim_file, "their bytes");
    fs::create_directory_symlink(victim_dir, shared / ("orlix-publish-s3-" + pid));
    fs::create_directory_symlink(victim_dir, shared / ("orlix-publish-revert-" + pid));
    fs::create_symlink(victim_file, shared / ("orlix-publish-plan-" + pid + ".zip"));

    const test::Tree v1 = {{"Orlix.exe", "exe 1"}, {"data/a.pak", "a 1"}};
    const test::Tree v2 = {{"Orlix.exe", "exe 2"}, {"data/a.pak", "a 2"}};
    Captured first;
    ASSERT_EQ(run_push({"1.0.0", f.make_build("b1", v1), BaseRequest::No, 2}, f.store, first.reporter, f.context), Exit::Done)
        << first.last_text();
    Captured second;
    ASSERT_EQ(run_push({"1.1.0", f.make_build("b2", v2), BaseRequest::No, 2}, f.store, second.reporter, f.context), Exit::Done)
        << second.last_text();

    Captured plan;
    ASSERT_EQ(run_plan({"1.2.0", f.make_build("b3", v1), BaseRequest::No, 2}, f.store, plan.reporter, f.context), Exit::Done)
        << plan.last_text();
    Captured revert;
    ASSERT_EQ(run_revert({"1.0.0", "1.2.0", 2}, f.store, revert.reporter, f.context), Exit::Done) << revert.last_text();

    // An S3 store's local directory: fresh for each push, 0700, below TMPDIR.
    S3Config config;
    config.endpoint = "https://127.0.0.1:9";
    config.bucket = "games";
    config.access_key = "AK";
    config.secret_key = "SK";
    const S3Store s3(config, net::ClientOptions{});
    auto scratch = s3.make_scratch();
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    EXPECT_EQ(scratch->parent_path(), shared.path());
    EXPECT_NE(scratch->filename(), "orlix-publish-s3-" + pid);
    EXPECT_EQ(mode_of(*scratch), 0700u);
    auto again = s3.make_scratch();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_NE(*again, *scratch);
    EXPECT_FALSE(fs::exists(*scratch)) << "the earlier run's directory is gone, not reused";
    s3.remove_scratch();
    EXPECT_FALSE(fs::exists(*again));

    EXPECT_EQ(read_file(victim_file), "their bytes");
    EXPECT_EQ(read_file(victim_dir / "keep.txt"), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(victim_dir), fs::directory_iterator()), 1);
    for (const std::string& planted : {"orlix-publish-s3-" + pid, "orlix-publish-revert-" + pid, "orlix-publish-plan-" + pid + ".zip"}) {
        EXPECT_TRUE(fs::is_symlink(shared / planted)) << planted;
    }
    // And the tool's own directories went when the commands ended.
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(shared.path())) left += !fs::is_symlink(entry.symlink_status());
    EXPECT_EQ(left, 2u) << "only victim and victim.zip";
}

}  // namespace
}  // namespace orlix::publish
