// Channels, promote, revert, withdraw, status and prune against real
// directory stores, with the launcher's own install code in every proof.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "base/json.hpp"
#include "platform/platform.hpp"
#include "support/publish_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/commands/promote.hpp"
#include "tools/publish/commands/prune.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/revert.hpp"
#include "tools/publish/commands/status.hpp"
#include "tools/publish/commands/withdraw.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {
namespace {

using namespace fixture_names;

// Drives the publishing commands against a temporary directory store, then checks the files, the
// catalogue and the reported lines they leave. Apart from the two tests of the store itself, each
// test pushes the small trees below as successive versions, runs a command with a Captured
// reporter and compares the store with its earlier state. A channel lives under channels/ in the
// same store, with its own catalogue and its own names for the archives. Order matters: a channel
// is seeded from the live catalogue before anything is pushed to it, and revert, withdraw and
// prune act on what earlier pushes left.
const Tree v1 = {{"Orlix.exe", "exe 1"}, {"data/a.pak", "a 1"}, {"data/b.pak", "b 1"}};
// Against v1 this changes one file, keeps data/a.pak, drops data/b.pak and adds data/c.pak, so a
// single step from v1 covers all four kinds of difference.
const Tree v2 = {{"Orlix.exe", "exe 2"}, {"data/a.pak", "a 1"}, {"data/c.pak", "c 2"}};
// Changes data/a.pak, which v1 and v2 share, keeps data/c.pak and adds a larger file in a new
// folder.
const Tree v3 = {{"Orlix.exe", "exe 3"}, {"data/a.pak", "a 3"}, {"data/c.pak", "c 2"}, {"music/x.ogg", std::string(5000, 'm')}};

struct StoreFixture : test::PublishFixture {
    ChannelStore beta{store, "beta"};

    // Pushes a tree and expects success. The check is an EXPECT because gtest's ASSERT macros need
    // a function that returns void; a failed push is therefore reported while the test goes on.
    // Tests that need the reported lines, such as the proofs, call run_push themselves, as the
    // Captured here is gone on return.
    Exit push(const WritableStore& into, const Tree& files, const std::string& version, BaseRequest base = BaseRequest::No) {
        Captured out;
        const Exit exit = run_push({version, make_build("build-" + version, files), base, 2}, into, out.reporter, context);
        EXPECT_EQ(exit, Exit::Done) << out.last_text();
        return exit;
    }
    // 1.0.0 and 1.1.0 live, 1.2.0 in the channel beta (which starts from the live catalogue).
    void live_and_beta() {
        // The first push into an empty store becomes a base archive and the second a patch,
        // without asking for either: windows/1.0.0.base.zip, then windows/1.1.0.patch.zip.
        push(store, v1, "1.0.0");
        push(store, v2, "1.1.0");
        Captured seeded;
        // Must come before the push to beta, so that 1.2.0 there builds on 1.1.0 and the live
        // catalogue stays at 1.1.0. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(seed_channel(beta, seeded.reporter).ok());
        ASSERT_EQ(seeded.steps("seed").size(), 1u);
        push(beta, v3, "1.2.0");
    }
    // An empty prefix reads the live catalogue, "channels/beta" the channel's.
    Json history(const std::string& prefix = "") { return parse_json(catalogue(prefix)).value(); }
};

// Every file of the store with its bytes.
Tree snapshot(const fs::path& dir) {
    // Keys are paths relative to the store with forward slashes, so two snapshots compare
    // directly. Directories are not recorded, and a file with two hard-linked names appears under
    // both.
    Tree files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = read_file(entry.path());
    }
    return files;
}

// Covers the store operations the channel commands rest on: second names, listing, removal and
// compare-then-replace of the catalogue.
TEST(PublishChannelStore, DirectoryStoreLinksListsRemovesAndReplacesNamedFiles) {
    TempDir root;
    DirectoryStore store(root.path());
    write_file(root / "windows" / "1.zip", "archive");
    write_file(root / "windows" / "2.zip", "other");
    ASSERT_EQ(store.copy_new("windows/1.zip", "channels/beta/windows/1.zip").value(), SecondName::Linked);
    // equivalent is true when both names lead to the same file, which tells a hard link from a
    // copy with equal bytes.
    EXPECT_TRUE(fs::equivalent(root / "windows" / "1.zip", root / "channels" / "beta" / "windows" / "1.zip"));
    // Never over an existing name: the bytes there stay.
    EXPECT_EQ(store.copy_new("windows/2.zip", "channels/beta/windows/1.zip").value(), SecondName::AlreadyExists);
    EXPECT_EQ(read_file(root / "channels" / "beta" / "windows" / "1.zip"), "archive");
    // A missing source is an error, unlike an occupied target, which is an ordinary AlreadyExists
    // result.
    EXPECT_FALSE(store.copy_new("windows/9.zip", "windows/10.zip").ok());

    fs::create_directories(root / ".publish-tmp");
    write_file(root / ".publish-tmp" / "left.zip", "x");
    // The listing is sorted, uses forward slashes and leaves out .publish-tmp, so the leftover of
    // an interrupted upload does not count as a store file.
    EXPECT_EQ(*store.list_names("").value(),
              (std::vector<std::string>{"channels/beta/windows/1.zip", "windows/1.zip", "windows/2.zip"}));
    // The prefix filters but is not cut off: names stay relative to the store. A prefix that
    // matches nothing gives an empty list, not an error.
    EXPECT_EQ(*store.list_names("channels/").value(), (std::vector<std::string>{"channels/beta/windows/1.zip"}));
    EXPECT_TRUE(store.list_names("nothing/").value()->empty());

    ASSERT_TRUE(store.remove_file("windows/2.zip").ok());
    EXPECT_TRUE(store.remove_file("windows/2.zip").ok());  // already gone
    EXPECT_FALSE(fs::exists(root / "windows" / "2.zip"));

    const ChannelStore beta(store, "beta");
    // The first argument is the content the caller believes is there, and nullopt means no
    // catalogue yet. Once "one" is written, both nullopt and "zero" are out of date and are
    // refused, while "one" lets "two" in. This keeps one publisher from overwriting another's
    // change unseen.
    ASSERT_TRUE(beta.replace_catalogue(std::nullopt, "one").ok());
    EXPECT_EQ(read_file(root / "channels" / "beta" / "version-history.json"), "one");
    EXPECT_EQ(beta.replace_catalogue(std::nullopt, "two").error(), catalogue_changed_text);
    EXPECT_EQ(beta.replace_small("version-history.json", std::string("zero"), "two").error(), catalogue_changed_text);
    ASSERT_TRUE(beta.replace_catalogue(std::string("one"), "two").ok());
    EXPECT_FALSE(fs::exists(root / "version-history.json"));  // the live one is not the channel's
    EXPECT_EQ(*list_channels(store).value(), std::vector<std::string>{"beta"});
    EXPECT_EQ(beta.lock_location(), store.lock_location());  // one lock per store
}

// Where no link can be made (here the live archives lie on another device,
// /dev/shm, behind the store's windows/), a channel starts with copies of the
// same bytes, and says so in its lines and in its text.
TEST(PublishChannelStore, AChannelWhereNoLinkCanBeMadeStartsWithCopiesToldAsCopies) {
    // The random name keeps parallel runs apart, and the destructor clears the folder on every way
    // out, including a skip or a failed ASSERT.
    struct Elsewhere {
        fs::path path = fs::path("/dev/shm") / ("orlix-test-" + std::to_string(std::random_device()()));
        ~Elsewhere() {
            // The error_code overload keeps remove_all from throwing out of a destructor on a file
            // system error.
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } elsewhere;
    std::error_code error;
    if (!fs::create_directory(elsewhere.path, error)) GTEST_SKIP() << "no /dev/shm here";
    TempDir root;
    write_file(elsewhere.path / "probe", "p");
    // A hard link cannot cross devices, so a link that succeeds here shows that both folders share
    // one and the copy path could not be reached.
    fs::create_hard_link(elsewhere.path / "probe", root / "probe", error);
    if (!error) GTEST_SKIP() << "/dev/shm is on the temporary directory's device here";
    DirectoryStore store(root / "store");
    fs::create_directories(elsewhere.path / "windows");
    fs::create_directories(store.path_of("files"));
    // Only windows/ leads to the other device, while files/ stays on the store's own. One seeding
    // therefore has to make both kinds: two copied archives and one linked file list.
    fs::create_directory_symlink(elsewhere.path / "windows", store.path_of("windows"));
    const Tree live = {{"windows/1.0.0.base.zip", "base bytes"}, {"windows/1.1.0.patch.zip", "patch bytes"},
                       {"files/1.1.0.txt", "file list"}};
    for (const auto& [name, bytes] : live) write_file(store.path_of(name), bytes);
    write_file(store.path_of("version-history.json"), R"({"latestVersion": "1.1.0", "currentBase": "1.0.0", "versions": [
      {"version": "1.0.0", "type": "base"}, {"version": "1.1.0", "type": "patch", "previousVersion": "1.0.0"}]})");

    Captured lines;
    ASSERT_TRUE(seed_channel(ChannelStore(store, "beta"), lines.reporter).ok()) << lines.last_text();
    // Collected in a map by name, so the check does not depend on the order of the lines.
    std::map<std::string, std::string> made;
    for (auto& line : lines.steps("publish")) made[line["name"].get<std::string>()] = line["made"].get<std::string>();
    EXPECT_EQ(made, (std::map<std::string, std::string>{{"channels/beta/files/1.1.0.txt", "link"},
                                                         {"channels/beta/windows/1.0.0.base.zip", "copy"},
                                                         {"channels/beta/windows/1.1.0.patch.zip", "copy"}}));
    EXPECT_EQ(lines.steps("seed").at(0)["copied"], 2);
    for (const auto& [name, bytes] : live) EXPECT_EQ(read_file(store.path_of("channels/beta/" + name)), bytes) << name;
    // The bytes were equal above; this shows that they are a separate file.
    EXPECT_FALSE(fs::equivalent(store.path_of("windows/1.0.0.base.zip"), store.path_of("channels/beta/windows/1.0.0.base.zip")));

    // The text form says it in words.
    std::FILE* text_file = std::tmpfile();
    ASSERT_NE(text_file, nullptr);
    {
        // Both outputs go to the same temporary file, and the block ends the Reporter's life
        // before that file is read and closed. A second channel, gamma, is used because beta has
        // already been seeded.
        Reporter text(OutputForm::Text, ProgressBar::Off, text_file, text_file);
        ASSERT_TRUE(seed_channel(ChannelStore(store, "gamma"), text).ok());
    }
    // C requires a repositioning call between writing to a stream and reading from it. The text is
    // then cut to the count that fread returns; anything past 4096 bytes would not be seen.
    std::rewind(text_file);
    std::string said(4096, '\0');
    said.resize(std::fread(said.data(), 1, said.size(), text_file));
    std::fclose(text_file);
    EXPECT_NE(said.find("Copied channels/gamma/windows/1.0.0.base.zip (from windows/1.0.0.base.zip)\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Linked channels/gamma/files/1.1.0.txt (from files/1.1.0.txt)\n"), std::string::npos) << said;
    EXPECT_NE(said.find("(latestVersion 1.1.0, 3 files given second names, 2 of them as copies)."), std::string::npos) << said;
}

TEST(PublishPromote, TheLiveCatalogueBecomesTheChannelsWithTheSameArchiveBytes) {
    StoreFixture f;
    f.live_and_beta();
    EXPECT_EQ(f.history()["latestVersion"], "1.1.0");
    EXPECT_EQ(f.history("channels/beta")["latestVersion"], "1.2.0");
    EXPECT_TRUE(fs::equivalent(f.store_dir / "windows/1.0.0.base.zip", f.store_dir / "channels/beta/windows/1.0.0.base.zip"));
    // Taken after the setup and before the promote, so later differences come from the promote
    // alone.
    const Tree before = snapshot(f.store_dir);

    Captured out;
    const Json live_before = f.history();
    ASSERT_EQ(run_promote(f.beta, out.reporter, f.context), Exit::Done) << out.last_text();
    // The channel's offer, written anew at the live revision + 1: the
    // channel's own revision (two pushes later) is not the live one's.
    EXPECT_TRUE(same_offer(f.history(), f.history("channels/beta")));
    EXPECT_EQ(f.history()["revision"], live_before["revision"].get<std::uint64_t>() + 1);
    // The channel's revision is ahead here, so copying its catalogue byte for byte would make the
    // live revision jump instead of rising by one.
    EXPECT_GT(f.history("channels/beta")["revision"], f.history()["revision"]);
    EXPECT_TRUE(fs::equivalent(f.store_dir / "windows/1.2.0.patch.zip", f.store_dir / "channels/beta/windows/1.2.0.patch.zip"));
    // Every file that was there holds the same bytes; the new live names are the channel's files.
    const Tree after = snapshot(f.store_dir);
    for (const auto& [name, bytes] : before) {
        // Only the live catalogue may change. The channel's own is keyed
        // channels/beta/version-history.json, does not match this name and is still compared.
        if (name == "version-history.json") continue;
        EXPECT_EQ(after.at(name), bytes) << name;
    }
    EXPECT_EQ(after.at("files/1.2.0.txt"), before.at("channels/beta/files/1.2.0.txt"));
    // The proof walked the live players' versions; archives went before the catalogue.
    EXPECT_EQ(out.steps("proof").size(), 3u);
    const auto published = out.steps("publish");
    // Just the two names that the live side lacked: the 1.0.0 and 1.1.0 files were already there.
    // The archive precedes its file list.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0]["name"], "windows/1.2.0.patch.zip");
    EXPECT_EQ(published[1]["name"], "files/1.2.0.txt");
    EXPECT_FALSE(fs::exists(f.store_dir / "publish.lock"));

    // Promoting again with nothing new succeeds and reports "unchanged", so repeating the command
    // is harmless to the result.
    Captured again;
    EXPECT_EQ(run_promote(f.beta, again.reporter, f.context), Exit::Done);
    EXPECT_EQ(again.lines().back()["outcome"], "unchanged");
}

TEST(PublishPromote, RefusedWhenItWouldHarmPlayersAndNothingChanges) {
    struct Case {
        const char* name;
        std::function<void(StoreFixture&)> setup;
        const char* reason;
    };
    // Each setup spoils one condition after the channel is ready. In the first, 1.1.1 is pushed
    // live after the seeding, so the channel's catalogue has no step from it.
    const Case cases[] = {
        {"a live hotfix the channel never saw", [](StoreFixture& f) { f.push(f.store, v3, "1.1.1"); },
         "Players on \"1.1.1\" would be left behind"},
        {"a live name holding other bytes",
         [](StoreFixture& f) { write_file(f.store_dir / "windows" / "1.2.0.patch.zip", "someone else's bytes"); },
         "The store already holds windows/1.2.0.patch.zip with other content"},
        {"a channel archive that does not install what its file list says",
         [](StoreFixture& f) {
             const fs::path archive = f.store_dir / "channels/beta/windows/1.2.0.patch.zip";
             const fs::path donor = f.store_dir / "windows/1.1.0.patch.zip";
             // copy_file without options fails on an existing target, so the old archive has to go
             // first. The donor is a sound archive with the wrong content: it yields the 1.1.0
             // files where the 1.2.0 list is expected, so the proof has to compare results and not
             // just unpack.
             fs::remove(archive);
             fs::copy_file(donor, archive);
         },
         "The proof failed for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so one case's damage cannot cause the next one's refusal.
        StoreFixture f;
        f.live_and_beta();
        c.setup(f);
        // Taken after the setup, so the comparison below covers the command alone. It spans the
        // whole store, so a leftover lock or a half-published archive would show too.
        const Tree before = snapshot(f.store_dir);
        Captured out;
        EXPECT_EQ(run_promote(f.beta, out.reporter, f.context), Exit::Refused);
        EXPECT_NE(out.all_reasons().find(c.reason), std::string::npos) << out.all_reasons();
        EXPECT_EQ(snapshot(f.store_dir), before);
    }
    // A channel without a catalogue ends in Failure, not in Refused: there is nothing to judge
    // yet.
    StoreFixture empty;
    empty.push(empty.store, v1, "1.0.0");
    Captured out;
    EXPECT_EQ(run_promote(empty.beta, out.reporter, empty.context), Exit::Failure);
    EXPECT_NE(out.last_text().find("has no catalogue; push to the channel first"), std::string::npos);
}

// The request names the version to bring back and the new version to publish it as. Players move
// forward to the new number, and the catalogue keeps its earlier steps.
TEST(PublishRevert, RebuildsTheOldVersionFromTheStoreAndPushesItAsANewOne) {
    StoreFixture f;
    f.push(f.store, v1, "1.0.0");
    f.push(f.store, v2, "1.1.0");
    f.push(f.store, v3, "1.2.0");
    Captured out;
    ASSERT_EQ(run_revert({"1.1.0", "1.2.1", 2}, f.store, out.reporter, f.context), Exit::Done) << out.last_text();
    // 1.1.0 is rebuilt the way a player would get it: the base first, then the patch on top.
    EXPECT_EQ(out.steps("rebuilt").at(0)["archives"], Json::array({"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}));
    EXPECT_EQ(read_file(f.store_dir / "files/1.2.1.txt"), read_file(f.store_dir / "files/1.1.0.txt"));
    const Json history = f.history();
    EXPECT_EQ(history["latestVersion"], "1.2.1");
    // The step starts from 1.2.0, the latest before the revert, even though the content is that of
    // 1.1.0.
    EXPECT_EQ(test::step_identity(history["versions"].back()),
              (Json{{"version", "1.2.1"}, {"type", "patch"}, {"previousVersion", "1.2.0"}}));
    EXPECT_EQ(out.steps("proof").size(), 4u);

    struct Case {
        const char* name;
        RevertRequest request;
        Exit exit;
        const char* text;
    };
    // These cases share the store left by the revert above, where 1.2.1 is the latest. That is why
    // reverting to 1.2.1 is pointless, and why 1.1.5 is no valid new version: it sorts before
    // 1.2.1.
    const Case cases[] = {
        {"a version the store never had", {"0.5.0", "1.3.0", 2}, Exit::Refused, "does not say how \"0.5.0\" was installed"},
        {"the latest, with nobody left behind", {"1.2.1", "1.3.0", 2}, Exit::Refused, "is the latest version already"},
        {"a new version that sorts first", {"1.0.0", "1.1.5", 2}, Exit::Refused, "does not sort after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Captured refused;
        EXPECT_EQ(run_revert(c.request, f.store, refused.reporter, f.context), c.exit);
        // Both texts are searched, since the wording may sit in a reason line or in the closing
        // text.
        EXPECT_NE((refused.all_reasons() + refused.last_text()).find(c.text), std::string::npos)
            << refused.all_reasons() << refused.last_text();
        EXPECT_EQ(f.history()["latestVersion"], "1.2.1");
    }
    // An archive that no longer rebuilds what its file list says: nothing is pushed.
    write_file(f.store_dir / "files/1.0.0.txt", read_file(f.store_dir / "files/1.2.0.txt"));
    Captured damaged;
    // The 1.0.0 list now holds the 1.2.0 entries, so the files rebuilt from the base cannot match
    // it. This ends in Failure, and the missing 1.3.0 archive shows that the check comes before
    // the push.
    EXPECT_EQ(run_revert({"1.0.0", "1.3.0", 2}, f.store, damaged.reporter, f.context), Exit::Failure);
    EXPECT_NE(damaged.last_text().find("do not rebuild \"1.0.0\""), std::string::npos) << damaged.last_text();
    EXPECT_FALSE(fs::exists(f.store_dir / "windows/1.3.0.patch.zip"));
}

// Withdrawing takes 1.2.0 out of the offer but keeps its archive. Players already on it have no
// step until a later push supplies one.
TEST(PublishWithdraw, StrandedPlayersAreNamedAndTheNextPushReachesThem) {
    StoreFixture f;
    f.push(f.store, v1, "1.0.0");
    f.push(f.store, v2, "1.1.0");
    f.push(f.store, v3, "1.2.0");
    Captured out;
    ASSERT_EQ(run_withdraw("1.2.0", f.store, out.reporter), Exit::Done) << out.last_text();
    EXPECT_EQ(f.history()["latestVersion"], "1.1.0");
    EXPECT_EQ(out.steps("stranded").at(0)["from"], "1.2.0");
    EXPECT_TRUE(fs::exists(f.store_dir / "windows/1.2.0.patch.zip"));  // players may be fetching it

    Captured status;
    ASSERT_EQ(run_status(f.store, "", status.reporter), Exit::Done);
    const auto chains = status.steps("chain");
    // One chain for a fresh install, one from 1.0.0 and one from the withdrawn 1.2.0. The latest,
    // 1.1.0, needs no path to itself.
    ASSERT_EQ(chains.size(), 3u);
    EXPECT_EQ(chains[2]["from"], "1.2.0");
    EXPECT_TRUE(chains[2]["withdrawn"].get<bool>());
    EXPECT_TRUE(chains[2]["stranded"].get<bool>());

    Captured refused;
    // 1.0.0 is not the latest version, and withdrawing it is refused.
    EXPECT_EQ(run_withdraw("1.0.0", f.store, refused.reporter), Exit::Refused);

    // A new version gets a step from the withdrawn one, proven like every other path.
    Captured next;
    ASSERT_EQ(run_push({"1.3.0", f.make_build("b4", v1), BaseRequest::No, 2}, f.store, next.reporter, f.context),
              Exit::Done)
        << next.last_text();
    bool proven_from_withdrawn = false;
    // Both conditions must hold on the same line: the path starts at 1.2.0 and was really walked.
    // The |= keeps a match found on an earlier line.
    for (const auto& line : next.steps("proof")) proven_from_withdrawn |= line["from"] == "1.2.0" && line["walked"] == true;
    EXPECT_TRUE(proven_from_withdrawn);
    const Json last = f.history()["versions"].back();
    // The new step hangs on the withdrawn 1.2.0, not on 1.1.0, which was the latest in the
    // catalogue at the time.
    EXPECT_EQ(test::step_identity(last), (Json{{"version", "1.3.0"}, {"type", "patch"}, {"previousVersion", "1.2.0"}}));
    Captured after;
    ASSERT_EQ(run_status(f.store, "", after.reporter), Exit::Done);
    EXPECT_NE(after.last_text().find("nobody stranded"), std::string::npos) << after.last_text();
}

TEST(PublishWithdraw, APruneAfterAWithdrawalLeavesTheWayBackOpen) {
    StoreFixture f;
    f.push(f.store, v1, "1.0.0");
    f.push(f.store, v2, "1.1.0");
    f.push(f.store, v3, "1.2.0");
    Captured withdrawn;
    ASSERT_EQ(run_withdraw("1.2.0", f.store, withdrawn.reporter), Exit::Done) << withdrawn.last_text();
    // Routine prunes, well past the grace period.
    const auto now = std::chrono::system_clock::now();
    // Two runs are needed because prune first records a file as unneeded and removes it in a later
    // run. Thirty days is well past the grace of seven, so an archive wrongly recorded in the
    // first run would be listed in the second.
    for (const auto when : {now, now + std::chrono::hours(24 * 30)}) {
        Captured pruned;
        ASSERT_EQ(run_prune({7, false, when}, f.store, pruned.reporter), Exit::Done) << pruned.last_text();
        // The text after << is evaluated only when the check fails, so at(0) is not reached on an
        // empty list.
        EXPECT_TRUE(pruned.steps("prune").empty()) << pruned.steps("prune").at(0).dump();
    }
    EXPECT_TRUE(fs::exists(f.store_dir / "windows/1.2.0.patch.zip")) << "what rebuilds 1.2.0 for the next proof stays";

    // The revert the withdrawal suggests, then an ordinary push.
    Captured revert;
    ASSERT_EQ(run_revert({"1.1.0", "1.3.0", 2}, f.store, revert.reporter, f.context), Exit::Done) << revert.last_text();
    EXPECT_EQ(test::step_identity(f.history()["versions"].back()),
              (Json{{"version", "1.3.0"}, {"type", "patch"}, {"previousVersion", "1.2.0"}}));
    Captured next;
    ASSERT_EQ(run_push({"1.4.0", f.make_build("b5", v3), BaseRequest::No, 2}, f.store, next.reporter, f.context), Exit::Done)
        << next.last_text();
    bool proven_from_withdrawn = false;
    for (const auto& line : next.steps("proof")) proven_from_withdrawn |= line["from"] == "1.2.0" && line["walked"] == true;
    EXPECT_TRUE(proven_from_withdrawn);
}

TEST(PublishWithdraw, AWithdrawnVersionWhoseArchiveIsGoneNoLongerBlocksEveryPush) {
    // A store pruned before prune kept such archives, or by hand.
    StoreFixture f;
    f.push(f.store, v1, "1.0.0");
    f.push(f.store, v2, "1.1.0");
    f.push(f.store, v3, "1.2.0");
    Captured withdrawn;
    ASSERT_EQ(run_withdraw("1.2.0", f.store, withdrawn.reporter), Exit::Done) << withdrawn.last_text();
    // Without this archive 1.2.0 cannot be rebuilt, so no step from it can be proven. The push
    // must go on without that step instead of failing.
    fs::remove(f.store_dir / "windows/1.2.0.patch.zip");

    Captured revert;
    ASSERT_EQ(run_revert({"1.1.0", "1.3.0", 2}, f.store, revert.reporter, f.context), Exit::Done) << revert.last_text();
    std::vector<std::string> notes;
    for (const auto& line : revert.steps("note")) notes.push_back(line["text"]);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "Players on \"1.2.0\" stay stranded: the store no longer holds windows/1.2.0.patch.zip, which "
                        "their version is rebuilt from, so no step from it can be proven and this push offers them none."),
              notes.end());
    // With 1.2.0 out of reach the step starts from 1.1.0, where the test above, with the archive
    // still present, gets 1.2.0.
    EXPECT_EQ(test::step_identity(f.history()["versions"].back()),
              (Json{{"version", "1.3.0"}, {"type", "patch"}, {"previousVersion", "1.1.0"}}));
    // A further ordinary push must also pass, so the lost version does not come back as an
    // obstacle.
    f.push(f.store, v3, "1.4.0");
}

TEST(PublishStatus, FlagsAPathWhoseArchiveIsMissing) {
    StoreFixture f;
    f.live_and_beta();
    // This is the last archive on the way to 1.2.0, so each path into the channel's latest version
    // breaks at once.
    fs::remove(f.store_dir / "channels/beta/windows/1.2.0.patch.zip");
    Captured out;
    ASSERT_EQ(run_status(f.store, "beta", out.reporter), Exit::Done);
    const auto chains = out.steps("chain");
    ASSERT_EQ(chains.size(), 3u);  // the channel alone: fresh, 1.0.0, 1.1.0
    for (const auto& chain : chains) {
        EXPECT_EQ(chain["channel"], "beta");
        // The missing name is relative to the channel, without channels/beta/ in front.
        EXPECT_EQ(chain["missing"], Json::array({"windows/1.2.0.patch.zip"}));
        EXPECT_TRUE(chain["stranded"].get<bool>());
    }
    // A fresh install needs the base and both patches: 1.0.0, 1.1.0 and 1.2.0.
    EXPECT_EQ(chains[0]["archives"].size(), 3u);
}

TEST(PublishPrune, RemovesWhatANewBaseLeftBehindOnlyAfterTheGracePeriod) {
    StoreFixture f;
    f.push(f.store, v1, "1.0.0");
    f.push(f.store, v2, "1.1.0");
    // A new base starts a chain of its own, so the 1.0.0 and 1.1.0 archives are no longer needed
    // by any path.
    f.push(f.store, v3, "2.0.0", BaseRequest::Yes);
    f.push(f.store, v1, "2.1.0");
    const auto now = std::chrono::system_clock::now();

    Captured dry;
    // The request holds the grace period in days, the dry-run flag and the time to take as now.
    // Passing the time in lets the test move a day ahead without waiting.
    ASSERT_EQ(run_prune({0, true, now}, f.store, dry.reporter), Exit::Done) << dry.last_text();
    std::vector<std::string> listed;
    for (const auto& line : dry.steps("prune")) listed.push_back(line["name"]);
    EXPECT_EQ(listed, (std::vector<std::string>{"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}));
    EXPECT_FALSE(fs::exists(f.store_dir / "unneeded-since.txt"));  // a dry run writes nothing

    Captured first;
    ASSERT_EQ(run_prune({1, false, now}, f.store, first.reporter), Exit::Done) << first.last_text();
    // The first real run starts the clock: it writes the names to unneeded-since.txt and deletes
    // nothing.
    EXPECT_TRUE(fs::exists(f.store_dir / "windows/1.0.0.base.zip"));
    const std::string record = read_file(f.store_dir / "unneeded-since.txt");
    EXPECT_NE(record.find(" windows/1.0.0.base.zip\n"), std::string::npos) << record;

    Captured early;
    // With a grace of one day, 23 hours is too early and 25 hours is late enough, counted from the
    // time the first run recorded.
    ASSERT_EQ(run_prune({1, false, now + std::chrono::hours(23)}, f.store, early.reporter), Exit::Done);
    EXPECT_TRUE(fs::exists(f.store_dir / "windows/1.0.0.base.zip"));

    const std::string live = f.catalogue();
    Captured late;
    ASSERT_EQ(run_prune({1, false, now + std::chrono::hours(25)}, f.store, late.reporter), Exit::Done);
    EXPECT_FALSE(fs::exists(f.store_dir / "windows/1.0.0.base.zip"));
    EXPECT_FALSE(fs::exists(f.store_dir / "windows/1.1.0.patch.zip"));
    EXPECT_TRUE(fs::exists(f.store_dir / "windows/2.0.0.base.zip"));
    // Names that were removed also leave the record, so it ends up empty.
    EXPECT_EQ(read_file(f.store_dir / "unneeded-since.txt"), "");
    EXPECT_EQ(f.catalogue(), live);

    // Every player still reaches the latest, and the next push still proves.
    Captured status;
    ASSERT_EQ(run_status(f.store, "", status.reporter), Exit::Done);
    EXPECT_NE(status.last_text().find("nobody stranded"), std::string::npos) << status.last_text();
    f.push(f.store, v2, "2.2.0");

    // A damaged record stops prune before anything goes.
    write_file(f.store_dir / "unneeded-since.txt", "yesterday windows/2.0.0.base.zip\n");
    Captured damaged;
    // "yesterday" is not a time that the record can hold. With a grace of 0 and no dry run,
    // deletion would otherwise be allowed at once, so an unreadable record has to stop the
    // command.
    EXPECT_EQ(run_prune({0, false, now}, f.store, damaged.reporter), Exit::Failure);
    EXPECT_EQ(damaged.last_text(), "The prune record unneeded-since.txt is damaged at line 1.");
}

}  // namespace
}  // namespace orlix::publish
