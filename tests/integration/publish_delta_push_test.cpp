// A push of a patch makes the step's delta archive against the previous
// version: rebuilt from the store, or a folder the studio names, checked.

#include <gtest/gtest.h>

#include <random>

#include "base/json.hpp"
#include "commands/updater/update_run.hpp"
#include "support/content_store.hpp"
#include "support/publish_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/commands/promote.hpp"
#include "tools/publish/commands/prune.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/status.hpp"
#include "tools/publish/stores/channel_store.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using test::Captured;
using test::read_file;
using test::Tree;

// A pack that does not compress, so that a small change inside it makes a
// delta far smaller than the file in the patch archive.
std::string noise(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(bytes, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xff);
    return text;
}

Tree first_version() {
    return {{"Orlix.exe", "exe 1"}, {"data/world.pak", noise(400000, 1)}, {"readme.txt", "hello"}};
}

Tree second_version() {
    Tree tree = first_version();
    std::string& pack = tree["data/world.pak"];
    pack.replace(200000, 300, std::string(300, 'x'));
    pack.insert(300000, "inserted bytes");
    tree["Orlix.exe"] = "exe 2";
    tree["data/new.txt"] = "new";
    return tree;
}

struct DeltaPushFixture : test::PublishFixture {
    Exit push(const fs::path& build, const std::string& version, Captured& out, fs::path previous = {},
              const PushSeams& seams = {}) {
        PublishRequest request{version, build, BaseRequest::No, 2};
        request.previous_build = std::move(previous);
        return run_push(request, store, out.reporter, context, seams);
    }
};

TEST(PublishDeltaPush, APatchPushPublishesItsDeltaArchiveAndTheStepAnnouncesIt) {
    DeltaPushFixture f;
    Captured base;
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", base), Exit::Done) << base.last_text();
    Captured patch;
    ASSERT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", patch), Exit::Done) << patch.last_text();

    const fs::path delta = f.store_dir / "windows" / "1.1.0.delta.zip";
    ASSERT_TRUE(fs::exists(delta));
    const auto made = patch.steps("delta").at(0);
    EXPECT_EQ(made["offered"], true);
    EXPECT_EQ(made["deltas"], 1);
    const auto published = patch.steps("publish");
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0]["name"], "windows/1.1.0.patch.zip");
    EXPECT_EQ(published[1]["name"], "windows/1.1.0.delta.zip");

    const auto catalogue = parse_json(f.catalogue()).value();
    const Json& step = catalogue["versions"][1];
    ASSERT_TRUE(step.contains("delta")) << step.dump();
    EXPECT_EQ(step["delta"]["size"], fs::file_size(delta));
    EXPECT_LT(step["delta"]["size"].get<std::uint64_t>(), step["size"].get<std::uint64_t>());
    EXPECT_GT(step["delta"]["room"].get<std::uint64_t>(), fs::file_size(delta));
    EXPECT_EQ(step["delta"]["sha256"].get<std::string>().size(), 64u);
    EXPECT_FALSE(catalogue["versions"][0].contains("delta"));

    // Both roads were proven, for the fresh installation and for 1.0.0.
    const auto proven = patch.steps("proof");
    ASSERT_EQ(proven.size(), 2u);
    for (const auto& line : proven) EXPECT_EQ(line["delta"], true) << line.dump();
}

TEST(PublishDeltaPush, TheProofRefusesADeltaArchiveThatDoesNotInstall) {
    DeltaPushFixture f;
    Captured out;
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
    PushSeams seams;
    seams.alter_delta = [](const fs::path& delta) { fs::resize_file(delta, fs::file_size(delta) / 2); };
    Captured refused;
    ASSERT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", refused, {}, seams), Exit::Refused);
    const std::string reasons = refused.all_reasons();
    EXPECT_EQ(reasons.rfind("The proof failed for a fresh installation (windows/1.0.0.base.zip, windows/1.1.0.delta.zip): "
                            "windows/1.1.0.delta.zip did not install: ",
                            0),
              0u)
        << reasons;
    EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.delta.zip"));
    EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.patch.zip"));
    EXPECT_EQ(parse_json(f.catalogue()).value()["latestVersion"], "1.0.0");
}

// The store as a player's launcher sees it over HTTPS, and a game at 1.0.0.
TEST(PublishDeltaPush, TheLauncherInstallsThePushedStepThroughItsDeltaArchiveAlone) {
    DeltaPushFixture f;
    Captured out;
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
    ASSERT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", out), Exit::Done) << out.last_text();

    test::ContentStore served;
    served.set_catalogue(f.catalogue());
    for (const char* name : {"1.0.0.base.zip", "1.1.0.patch.zip", "1.1.0.delta.zip"}) {
        served.put_archive(name, read_file(f.store_dir / "windows" / name));
    }
    const fs::path game = f.root / "game";
    std::string manifest;
    for (const auto& [path, content] : first_version()) {
        test::write_file(game / path, content);
        manifest += path + "\n";
    }
    test::write_file(game / "manifest.txt", manifest);
    test::write_file(game / "version.txt", "1.0.0");

    test::RecordingEventSink events;
    platform::SystemPlatform platform;
    Runtime runtime;
    const Settings settings = served.settings();
    const Status outcome = updater::download_update(game, CommandContext{settings, events, runtime, platform.get()});
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    std::vector<std::string> archives;
    for (const std::string& path : served.requested_paths()) {
        if (path.rfind("/windows/", 0) == 0) archives.push_back(path.substr(9));
    }
    EXPECT_EQ(archives, std::vector<std::string>{"1.1.0.delta.zip"}) << "no patch archive is requested";
    for (const auto& [path, content] : second_version()) EXPECT_TRUE(read_file(game / path) == content) << path;
    EXPECT_EQ(read_file(game / "version.txt"), "1.1.0");
}

TEST(PublishDeltaPush, TheSameBuildsGiveTheSameDeltaBytesFromTheStoreOrAPreviousBuild) {
    DeltaPushFixture a;
    DeltaPushFixture b;
    Captured out;
    ASSERT_EQ(a.push(a.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
    ASSERT_EQ(a.push(a.make_build("b2", second_version()), "1.1.0", out), Exit::Done) << out.last_text();
    const fs::path previous = b.make_build("b1", first_version());
    ASSERT_EQ(b.push(previous, "1.0.0", out), Exit::Done);
    ASSERT_EQ(b.push(b.make_build("b2", second_version()), "1.1.0", out, previous), Exit::Done) << out.last_text();
    EXPECT_EQ(read_file(a.store_dir / "windows" / "1.1.0.delta.zip"),
              read_file(b.store_dir / "windows" / "1.1.0.delta.zip"));
}

TEST(PublishDeltaPush, APreviousBuildThatIsNotThePublishedVersionIsRefused) {
    const struct {
        const char* name;
        void (*alter)(Tree&);
        const char* why;
    } cases[] = {
        {"changed", [](Tree& tree) { tree["readme.txt"] = "hullo"; }, "\"readme.txt\" differs"},
        {"missing", [](Tree& tree) { tree.erase("readme.txt"); }, "\"readme.txt\" is missing"},
    };
    for (const auto& c : cases) {
        DeltaPushFixture f;
        Captured out;
        ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
        Tree other = first_version();
        c.alter(other);
        const fs::path previous = f.make_build("other", other);
        Captured refused;
        EXPECT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", refused, previous), Exit::Refused) << c.name;
        EXPECT_NE(refused.all_reasons().find("The previous build " + previous.string() + " is not version 1.0.0 as published: " +
                                        c.why + "."),
                  std::string::npos)
            << c.name << ": " << refused.all_reasons();
        EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.patch.zip")) << c.name;
        EXPECT_EQ(parse_json(f.catalogue()).value()["latestVersion"], "1.0.0") << c.name;
    }
}

// A push into a channel, promoted: the delta archive goes live with the
// step, status shows its bytes beside the patch archive's, prune keeps it.
TEST(PublishDeltaPush, PromoteCarriesTheDeltaArchiveStatusShowsItAndPruneKeepsIt) {
    DeltaPushFixture f;
    Captured out;
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
    const ChannelStore beta(f.store, "beta");
    Captured seeded;
    ASSERT_TRUE(seed_channel(beta, seeded.reporter).ok());
    Captured pushed;
    ASSERT_EQ(run_push({"1.1.0", f.make_build("b2", second_version()), BaseRequest::No, 2}, beta, pushed.reporter,
                       f.context),
              Exit::Done)
        << pushed.last_text();
    ASSERT_TRUE(fs::exists(f.store_dir / "channels/beta/windows/1.1.0.delta.zip"));
    Captured promoted;
    ASSERT_EQ(run_promote(beta, promoted.reporter, f.context), Exit::Done) << promoted.last_text();
    const fs::path live_delta = f.store_dir / "windows/1.1.0.delta.zip";
    ASSERT_TRUE(fs::exists(live_delta));
    EXPECT_EQ(read_file(live_delta), read_file(f.store_dir / "channels/beta/windows/1.1.0.delta.zip"));
    for (const auto& line : promoted.steps("proof")) EXPECT_EQ(line["delta"], true) << line.dump();

    Captured status;
    ASSERT_EQ(run_status(f.store, "", status.reporter), Exit::Done) << status.last_text();
    const std::uint64_t delta_bytes = fs::file_size(live_delta);
    bool shown = false;
    for (const auto& chain : status.steps("chain")) {
        if (chain["from"] != "1.0.0") continue;
        const Json& archive = chain["archives"].at(0);
        EXPECT_EQ(archive["name"], "windows/1.1.0.patch.zip");
        EXPECT_EQ(archive["delta"], (Json{{"name", "windows/1.1.0.delta.zip"}, {"bytes", delta_bytes}}));
        shown = true;
    }
    EXPECT_TRUE(shown) << status.lines().size();

    const auto now = std::chrono::system_clock::now();
    for (const auto when : {now, now + std::chrono::hours(24 * 30)}) {
        Captured pruned;
        ASSERT_EQ(run_prune({1, false, when}, f.store, pruned.reporter), Exit::Done) << pruned.last_text();
        for (const auto& line : pruned.steps("prune")) EXPECT_NE(line["name"], "windows/1.1.0.delta.zip");
    }
    EXPECT_TRUE(fs::exists(live_delta));
}

}  // namespace
}  // namespace orlix::publish
