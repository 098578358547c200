// A push of a patch makes the step's delta archive against the previous
// version: rebuilt from the store, or a folder the studio names, checked. A
// revert's new step gets one the same way, and a plan shows its bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "base/json.hpp"
#include "commands/updater/update_run.hpp"
#include "support/content_store.hpp"
#include "support/publish_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/commands/plan.hpp"
#include "tools/publish/commands/promote.hpp"
#include "tools/publish/commands/prune.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/revert.hpp"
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
    // The seed alone decides the bytes, so calls in different fixtures give the same pack and
    // their archives can be compared byte for byte.
    std::mt19937 random(seed);
    std::string text(bytes, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xff);
    return text;
}

Tree first_version() {
    // Without a delta the pack's 400,000 bytes dominate the size of an archive; the other two
    // files are a few bytes each.
    return {{"Orlix.exe", "exe 1"}, {"data/world.pak", noise(400000, 1)}, {"readme.txt", "hello"}};
}

Tree second_version() {
    // From first_version, 300 bytes change in place and 14 are inserted at 300,000, which moves
    // the last 100,000 bytes and makes the pack 400,014 long. readme.txt stays as it was. A step
    // between the two versions therefore has one file worth a delta, the pack, while Orlix.exe,
    // data/new.txt and manifest.txt go whole.
    Tree tree = first_version();
    std::string& pack = tree["data/world.pak"];
    pack.replace(200000, 300, std::string(300, 'x'));
    pack.insert(300000, "inserted bytes");
    tree["Orlix.exe"] = "exe 2";
    tree["data/new.txt"] = "new";
    return tree;
}

// Adds two roads to the plain fixture: a push into the directory store, and a game that updates
// itself from what was pushed. Each fixture has its own store, so two of them can be compared as
// independent runs.
struct DeltaPushFixture : test::PublishFixture {
    // An empty previous means the previous version is rebuilt from the store; a path names a
    // folder to check and use instead. No base is requested, yet the first push into an empty
    // store still makes one, as 1.0.0.base.zip shows in the tests below.
    Exit push(const fs::path& build, const std::string& version, Captured& out, fs::path previous = {},
              const PushSeams& seams = {}) {
        PublishRequest request{version, build, BaseRequest::No, 2};
        request.previous_build = std::move(previous);
        return run_push(request, store, out.reporter, context, seams);
    }

    // A game at `version` holding `files`, brought up to date by the
    // launcher's own update run from the store served over HTTPS. The
    // archives it fetched, by file name.
    std::vector<std::string> update_game(const fs::path& game, const Tree& files, const std::string& version) {
        test::ContentStore served;
        // The catalogue and archives are read at the moment of the call, so every push has to be
        // finished before it.
        served.set_catalogue(catalogue());
        // The patch archives are served as well. A game that fetches just the delta has therefore
        // chosen it, and not fallen back on the one file it could get.
        for (const auto& entry : fs::directory_iterator(store_dir / "windows")) {
            served.put_archive(entry.path().filename().string(), read_file(entry.path()));
        }
        std::string manifest;
        for (const auto& [path, content] : files) {
            test::write_file(game / path, content);
            manifest += path + "\n";
        }
        test::write_file(game / "manifest.txt", manifest);
        // The version names the step of the catalogue the update starts from, so it has to agree
        // with the files written above.
        test::write_file(game / "version.txt", version);

        test::RecordingEventSink sink;
        platform::SystemPlatform system;
        Runtime run_time;
        const Settings served_settings = served.settings();
        const Status outcome =
            updater::download_update(game, CommandContext{served_settings, sink, run_time, system.get()});
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value and does not
        // compile in a function that returns one. After a failure the list of requests is still
        // returned.
        EXPECT_TRUE(outcome.ok()) << outcome.error();
        std::vector<std::string> archives;
        for (const std::string& path : served.requested_paths()) {
            // "/windows/" is nine characters long, so "/windows/1.1.0.delta.zip" becomes
            // "1.1.0.delta.zip". Other requests, such as one for the catalogue, are left out, and
            // the order in which the archives were asked for is kept.
            if (path.rfind("/windows/", 0) == 0) archives.push_back(path.substr(9));
        }
        return archives;
    }
};

// Every file of the game but the launcher's own records, with its bytes.
Tree game_files(const fs::path& game) {
    Tree files;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        // generic_string gives forward slashes on Windows too, so the paths match the keys of the
        // trees above.
        const std::string path = fs::relative(entry.path(), game).generic_string();
        // Just the two records at the top of the game are skipped. A file left in a work folder
        // counts as part of the game and makes the comparison fail.
        if (!entry.is_regular_file() || path == "version.txt" || path == "manifest.txt") continue;
        files[path] = read_file(entry.path());
    }
    return files;
}

// The paths of `files`, to name on a failure without printing the packs.
std::string paths_of(const Tree& files) {
    std::string text;
    for (const auto& entry : files) text += entry.first + " ";
    return text;
}

// What a command printed in the text form.
class TextCapture {
public:
    // Output and errors go into one temporary file, which the system removes once it is closed.
    // The reporter keeps using that file, so it has to stay open as long as commands may print.
    TextCapture() : m_file(std::tmpfile()), reporter(OutputForm::Text, ProgressBar::Off, m_file, m_file) {}
    ~TextCapture() { std::fclose(m_file); }
    // A copy would close the same FILE a second time.
    TextCapture(const TextCapture&) = delete;
    TextCapture& operator=(const TextCapture&) = delete;
    std::string said() {
        // C asks for a flush or a change of position between writing to a stream and reading from
        // it. Rewinding also means that said returns all the text so far and not just what is new
        // since the last call.
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) text.append(buffer, got);
        return text;
    }

private:
    // Declared before reporter because members are initialised in the order of declaration, and
    // the reporter is built from the open file.
    std::FILE* m_file;

public:
    Reporter reporter;
};

TEST(PublishDeltaPush, APatchPushPublishesItsDeltaArchiveAndTheStepAnnouncesIt) {
    DeltaPushFixture f;
    Captured base;
    // The first push has nothing to step from and becomes the base; the second is the patch that
    // gets a delta.
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", base), Exit::Done) << base.last_text();
    Captured patch;
    ASSERT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", patch), Exit::Done) << patch.last_text();

    const fs::path delta = f.store_dir / "windows" / "1.1.0.delta.zip";
    ASSERT_TRUE(fs::exists(delta));
    const auto made = patch.steps("delta").at(0);
    EXPECT_EQ(made["offered"], true);
    EXPECT_EQ(made["deltas"], 1);
    const auto published = patch.steps("publish");
    // The patch archive goes up first, then the delta, then a third file. A published delta
    // therefore has its patch archive beside it.
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0]["name"], "windows/1.1.0.patch.zip");
    EXPECT_EQ(published[1]["name"], "windows/1.1.0.delta.zip");

    const auto catalogue = parse_json(f.catalogue()).value();
    const Json& step = catalogue["versions"][1];
    ASSERT_TRUE(step.contains("delta")) << step.dump();
    EXPECT_EQ(step["delta"]["size"], fs::file_size(delta));
    // The patch archive carries the whole 400,014-byte pack, which does not compress, while the
    // delta carries little more than the 314 changed bytes of it and the small files.
    EXPECT_LT(step["delta"]["size"].get<std::uint64_t>(), step["size"].get<std::uint64_t>());
    // The room counts the files made from the archive as well as the archive, so it is larger than
    // the download.
    EXPECT_GT(step["delta"]["room"].get<std::uint64_t>(), fs::file_size(delta));
    // 32 bytes of SHA-256 written as hex digits.
    EXPECT_EQ(step["delta"]["sha256"].get<std::string>().size(), 64u);
    // A base has no version before it and so nothing to make a delta from.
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
    // Cutting the file in half loses the central directory, which stands at the end of a zip. The
    // archive can then not be opened, although the delta itself was made correctly.
    seams.alter_delta = [](const fs::path& delta) { fs::resize_file(delta, fs::file_size(delta) / 2); };
    Captured refused;
    ASSERT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", refused, {}, seams), Exit::Refused);
    const std::string reasons = refused.all_reasons();
    // rfind from position 0 matches at the very start or not at all. The text is held up to the
    // point where the installer's own reason begins, and that reason is left open.
    EXPECT_EQ(reasons.rfind("The proof failed for a fresh installation (windows/1.0.0.base.zip, windows/1.1.0.delta.zip): "
                            "windows/1.1.0.delta.zip did not install: ",
                            0),
              0u)
        << reasons;
    // The proof runs before anything goes live, so a refusal leaves neither the delta nor the
    // patch archive behind and the catalogue still ends at 1.0.0.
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

    const fs::path game = f.root / "game";
    // The whole list is compared, so a second request for an archive fails here even if the game
    // ends up right.
    EXPECT_EQ(f.update_game(game, first_version(), "1.0.0"), std::vector<std::string>{"1.1.0.delta.zip"})
        << "no patch archive is requested";
    const Tree made = game_files(game);
    // The comparison prints just the paths when it fails; EXPECT_EQ would dump both packs.
    EXPECT_TRUE(made == second_version()) << paths_of(made);
    EXPECT_EQ(read_file(game / "version.txt"), "1.1.0");
}

TEST(PublishDeltaPush, TheSameBuildsGiveTheSameDeltaBytesFromTheStoreOrAPreviousBuild) {
    DeltaPushFixture a;
    DeltaPushFixture b;
    Captured out;
    ASSERT_EQ(a.push(a.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
    ASSERT_EQ(a.push(a.make_build("b2", second_version()), "1.1.0", out), Exit::Done) << out.last_text();
    // The same folder is first the build of 1.0.0 and then the previous build of 1.1.0. It still
    // matches the published list because the push that read it left it unchanged.
    const fs::path previous = b.make_build("b1", first_version());
    ASSERT_EQ(b.push(previous, "1.0.0", out), Exit::Done);
    ASSERT_EQ(b.push(b.make_build("b2", second_version()), "1.1.0", out, previous), Exit::Done) << out.last_text();
    // Neither the folder names nor the road by which the previous version was obtained may leave a
    // trace in the archive.
    EXPECT_EQ(read_file(a.store_dir / "windows" / "1.1.0.delta.zip"),
              read_file(b.store_dir / "windows" / "1.1.0.delta.zip"));
}

TEST(PublishDeltaPush, APreviousBuildThatIsNotThePublishedVersionIsRefused) {
    // The alterations are plain function pointers, which is possible because the lambdas capture
    // nothing.
    const struct {
        const char* name;
        void (*alter)(Tree&);
        const char* why;
    } cases[] = {
        {"changed", [](Tree& tree) { tree["readme.txt"] = "hullo"; }, "\"readme.txt\" differs"},
        {"missing", [](Tree& tree) { tree.erase("readme.txt"); }, "\"readme.txt\" is missing"},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case keeps one case's store and build folders out of the next.
        DeltaPushFixture f;
        Captured out;
        ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done);
        // The store keeps the true 1.0.0 and just the folder handed over is altered, so the
        // refusal comes from checking it against the published list.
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
    // The channel is seeded once the live store holds 1.0.0, so 1.1.0 continues from there and
    // becomes a patch in the channel. In a store without a catalogue it would have been a base,
    // with no delta at all.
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
    // Promoting copies the archive as it is. One made anew would need its own hash in the
    // catalogue and would not be the file the channel tried out.
    EXPECT_EQ(read_file(live_delta), read_file(f.store_dir / "channels/beta/windows/1.1.0.delta.zip"));
    for (const auto& line : promoted.steps("proof")) EXPECT_EQ(line["delta"], true) << line.dump();

    Captured status;
    ASSERT_EQ(run_status(f.store, "", status.reporter), Exit::Done) << status.last_text();
    const std::uint64_t delta_bytes = fs::file_size(live_delta);
    // The loop passes over chains that start elsewhere, so without this flag the test would also
    // succeed if no chain from 1.0.0 were shown.
    bool shown = false;
    for (const auto& chain : status.steps("chain")) {
        if (chain["from"] != "1.0.0") continue;
        const Json& archive = chain["archives"].at(0);
        EXPECT_EQ(archive["name"], "windows/1.1.0.patch.zip");
        // The delta hangs on the patch archive's entry and is not listed as an archive of its own
        // in the chain.
        EXPECT_EQ(archive["delta"], (Json{{"name", "windows/1.1.0.delta.zip"}, {"bytes", delta_bytes}}));
        shown = true;
    }
    EXPECT_TRUE(shown) << status.lines().size();

    const auto now = std::chrono::system_clock::now();
    // The second time lies 30 days ahead, so the delta is not kept merely because it was written a
    // moment ago: the catalogue still offers it.
    for (const auto when : {now, now + std::chrono::hours(24 * 30)}) {
        Captured pruned;
        ASSERT_EQ(run_prune({1, false, when}, f.store, pruned.reporter), Exit::Done) << pruned.last_text();
        for (const auto& line : pruned.steps("prune")) EXPECT_NE(line["name"], "windows/1.1.0.delta.zip");
    }
    EXPECT_TRUE(fs::exists(live_delta));
}

// revert's new step is a push of the rebuilt tree: its delta archive is made
// against the latest version rebuilt from the store, offered, published
// between the patch archive and the file list, proven on both roads, and
// brings the launcher to the reverted build through delta archives alone.
TEST(PublishDeltaPush, ARevertsNewStepOffersADeltaArchiveThatInstallsTheRevertedBuild) {
    DeltaPushFixture f;
    Captured out;
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done) << out.last_text();
    ASSERT_EQ(f.push(f.make_build("b2", second_version()), "1.1.0", out), Exit::Done) << out.last_text();
    Captured reverted;
    // The build of 1.0.0 comes back as a new version 1.2.0 after 1.1.0; no version is taken out of
    // the history.
    ASSERT_EQ(run_revert({"1.0.0", "1.2.0", 2}, f.store, reverted.reporter, f.context), Exit::Done)
        << reverted.last_text();

    const fs::path delta = f.store_dir / "windows" / "1.2.0.delta.zip";
    ASSERT_TRUE(fs::exists(delta));
    const auto made = reverted.steps("delta");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["name"], "windows/1.2.0.delta.zip");
    EXPECT_EQ(made[0]["offered"], true);
    // Going back, the pack is again the one file large enough for a delta. Orlix.exe returns
    // whole, and data/new.txt needs no bytes because it is absent from 1.2.0.
    EXPECT_EQ(made[0]["deltas"], 1) << "world.pak back to 1.0.0's as a delta";
    EXPECT_EQ(made[0]["bytes"], fs::file_size(delta));
    std::vector<std::string> published;
    for (const auto& line : reverted.steps("publish")) published.push_back(line["name"]);
    EXPECT_EQ(published, (std::vector<std::string>{"windows/1.2.0.patch.zip", "windows/1.2.0.delta.zip", "files/1.2.0.txt"}));
    // Held by value: the parsed document is a temporary that ends with this statement, and a
    // reference into it would dangle.
    const Json step = parse_json(f.catalogue()).value()["versions"][2];
    // The new step follows 1.1.0, the latest version, and not the 1.0.0 whose files it carries.
    EXPECT_EQ(test::step_identity(step), (Json{{"version", "1.2.0"}, {"type", "patch"}, {"previousVersion", "1.1.0"}}));
    ASSERT_TRUE(step.contains("delta")) << step.dump();
    EXPECT_EQ(step["delta"]["size"], fs::file_size(delta));
    EXPECT_LT(step["delta"]["size"].get<std::uint64_t>(), step["size"].get<std::uint64_t>());
    const auto proven = reverted.steps("proof");
    // Each added version is one more place a player can start from, so there is one proof more
    // than after the push of 1.1.0.
    EXPECT_EQ(proven.size(), 3u) << "fresh, 1.0.0 and 1.1.0";
    for (const auto& line : proven) EXPECT_EQ(line["delta"], true) << line.dump();

    // The same bytes as a push of 1.0.0's build as 1.2.0 against a previous build.
    DeltaPushFixture twin;
    Captured twin_out;
    ASSERT_EQ(twin.push(twin.make_build("b1", first_version()), "1.0.0", twin_out), Exit::Done);
    // This time the previous version is the folder of 1.1.0 and the build is first_version under
    // the name 1.2.0, which is what the revert had to rebuild for itself.
    const fs::path previous = twin.make_build("b2", second_version());
    ASSERT_EQ(twin.push(previous, "1.1.0", twin_out), Exit::Done);
    ASSERT_EQ(twin.push(twin.make_build("b3", first_version()), "1.2.0", twin_out, previous), Exit::Done)
        << twin_out.last_text();
    EXPECT_TRUE(read_file(twin.store_dir / "windows" / "1.2.0.delta.zip") == read_file(delta));

    // The archives are listed in the order they must be fetched. A game at 1.0.0 already holds the
    // files of 1.2.0 but still goes through 1.1.0, because the catalogue's steps lead that way.
    const struct {
        const char* held;
        Tree files;
        std::vector<std::string> fetched;
    } cases[] = {
        {"1.1.0", second_version(), {"1.2.0.delta.zip"}},
        {"1.0.0", first_version(), {"1.1.0.delta.zip", "1.2.0.delta.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // A folder for each starting version, so the second game does not find files of the first.
        const fs::path game = f.root / (std::string("game-") + c.held);
        EXPECT_EQ(f.update_game(game, c.files, c.held), c.fetched) << "no patch archive is requested";
        const Tree installed = game_files(game);
        // data/new.txt, which 1.1.0 brought, must be gone again, or the trees differ.
        EXPECT_TRUE(installed == first_version()) << paths_of(installed);
        EXPECT_EQ(read_file(game / "version.txt"), "1.2.0");
    }
}

// plan makes the planned step's delta archive as the push would, in a
// directory of its own: each path shows its bytes beside the patch
// archive's, in JSON and in text, they are the bytes the push then
// publishes, and the store is left as it was.
TEST(PublishDeltaPush, APlanShowsThePlannedStepsDeltaBytesBesideItsPatchBytes) {
    DeltaPushFixture f;
    Captured out;
    ASSERT_EQ(f.push(f.make_build("b1", first_version()), "1.0.0", out), Exit::Done) << out.last_text();
    // Kept from before the plan so that the catalogue can be compared byte for byte afterwards.
    const std::string live = f.catalogue();
    const fs::path build = f.make_build("b2", second_version());
    Captured planned;
    ASSERT_EQ(run_plan({"1.1.0", build, BaseRequest::No, 2}, f.store, planned.reporter, f.context), Exit::Done)
        << planned.last_text();
    const auto made = planned.steps("delta");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["offered"], true);
    const std::uint64_t delta_bytes = made[0]["bytes"];
    const std::uint64_t patch_bytes = planned.steps("archive").at(0)["bytes"];
    // The patch archive's size is the yardstick: the delta is shown beside it because it is
    // smaller.
    ASSERT_LT(delta_bytes, patch_bytes);
    const Json with_delta = {{"name", "windows/1.1.0.delta.zip"}, {"bytes", delta_bytes}};
    std::map<std::string, Json> paths;
    // Keyed by the version a path starts from; the empty key is the fresh installation.
    for (const auto& line : planned.steps("path")) paths[line["from"]] = line["archives"];
    ASSERT_EQ(paths.size(), 2u);
    // A fresh installation takes the base, which has no delta member, and then the new patch,
    // which has one. The base's bytes are read from the store, the patch's from what the plan
    // itself reported.
    EXPECT_EQ(paths[""], (Json::array({{{"name", "windows/1.0.0.base.zip"}, {"bytes", fs::file_size(f.store_dir / "windows/1.0.0.base.zip")}},
                                       {{"name", "windows/1.1.0.patch.zip"}, {"bytes", patch_bytes}, {"delta", with_delta}}})));
    EXPECT_EQ(paths["1.0.0"], (Json::array({{{"name", "windows/1.1.0.patch.zip"}, {"bytes", patch_bytes}, {"delta", with_delta}}})));
    EXPECT_EQ(f.catalogue(), live);
    EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.delta.zip"));
    EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.patch.zip"));

    // The same plan runs a second time, now as text. It can do so because the first run left no
    // archive or catalogue entry for 1.1.0 behind.
    TextCapture text;
    ASSERT_EQ(run_plan({"1.1.0", build, BaseRequest::No, 2}, f.store, text.reporter, f.context), Exit::Done);
    const std::string said = text.said();
    // The three whole files are Orlix.exe, data/new.txt and manifest.txt. The last line is wrapped
    // in std::string because all elements of a braced list in a range-for must have one type, and
    // the others are already strings.
    for (const std::string& line :
         {"Delta archive: windows/1.1.0.delta.zip, 1 deltas, 3 whole files, " + byte_text(delta_bytes) +
              ", against version 1.0.0 rebuilt from the store\n",
          "From 1.0.0: windows/1.1.0.patch.zip (" + byte_text(patch_bytes) + "; delta " + byte_text(delta_bytes) +
              "), " + byte_text(patch_bytes) + " in all\n",
          std::string("Plan only: nothing was written.\n")}) {
        EXPECT_NE(said.find(line), std::string::npos) << line << "\nin:\n" << said;
    }

    // The push that follows publishes those bytes.
    Captured pushed;
    ASSERT_EQ(f.push(build, "1.1.0", pushed), Exit::Done) << pushed.last_text();
    // The sizes reported by the plan are compared with the files now on disk, so the plan's
    // numbers have to come from really making the archives and not from an estimate.
    EXPECT_EQ(fs::file_size(f.store_dir / "windows" / "1.1.0.delta.zip"), delta_bytes);
    EXPECT_EQ(fs::file_size(f.store_dir / "windows" / "1.1.0.patch.zip"), patch_bytes);

    // A step whose delta archive is no smaller than its patch archive: made, not offered, not shown.
    Tree small = second_version();
    // One file of five bytes is all that changes. A delta cannot save anything on it, while the
    // archive still has to carry its index.
    small["readme.txt"] = "hullo";
    Captured plain;
    ASSERT_EQ(run_plan({"1.2.0", f.make_build("b3", small), BaseRequest::No, 2}, f.store, plain.reporter, f.context),
              Exit::Done)
        << plain.last_text();
    EXPECT_EQ(plain.steps("delta").at(0)["offered"], false);
    for (const auto& line : plain.steps("path")) {
        for (const auto& archive : line["archives"]) {
            // Both sides are yes or no, so this holds in two directions: the live 1.1.0 step must
            // show its delta, and the base and the planned 1.2.0 step must not.
            EXPECT_EQ(archive.contains("delta"), archive["name"] == "windows/1.1.0.patch.zip") << line.dump();
        }
    }
}

}  // namespace
}  // namespace orlix::publish
