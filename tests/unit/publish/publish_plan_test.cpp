// What a push decides before packing: refusals, the diff, the catalogue and the
// archives each player fetches. Pure logic.

#include <gtest/gtest.h>

#include "tools/publish/options.hpp"
#include "tools/publish/rules/file_list.hpp"
#include "tools/publish/rules/push_plan.hpp"

namespace orlix::publish {
namespace {

// Checks the decisions of a push on in-memory data, with no store or archive on disk. Small
// helpers build file lists and a PublishedState; plan_push turns these and a version into refusals
// or into an archive name, the paths to pack and a new history. Further tests take the
// neighbouring steps one by one: the diff, the catalogue edit, the archives a player fetches from
// each held version, the file list text and the command line. Each test builds its own state, and
// the shared catalogue text is constant.
std::string digest(char c) { return std::string(64, c); }

// Gives each file the size 3, so two built lists differ only by path or digest. Entries keep the
// order written, and callers list paths in byte order, which parse_file_list demands of a stored
// list: "Orlix.exe" comes before "data/..." because 'O' is below 'd'.
FileList build(std::initializer_list<std::pair<const char*, char>> files) {
    FileList list;
    for (const auto& [path, hash] : files) list.push_back({path, 3, digest(hash)});
    return list;
}

updater::VersionHistory history_of(const std::string& text) { return updater::parse_version_history(text).value(); }

// Parses the history from the same text it stores, so the two agree. Passing nullopt for latest
// stands for a store whose latest version has no file list. same_version_files is left unset; the
// republish test fills it in itself.
PublishedState store_with(const std::string& catalogue, std::optional<FileList> latest) {
    PublishedState state;
    state.catalogue_text = catalogue;
    state.history = history_of(catalogue);
    state.latest_files = std::move(latest);
    return state;
}

// The latest version is a patch, so latestVersion and currentBase differ and a mix-up of the two
// shows in the tests.
const std::string two_versions =
    R"({"latestVersion":"1.1.0","currentBase":"1.0.0","versions":[{"version":"1.0.0","type":"base"},)"
    R"({"version":"1.1.0","type":"patch","previousVersion":"1.0.0"}]})";

TEST(PublishPlan, DiffSortsFilesIntoAddedChangedRemoved) {
    const FileList before = build({{"Orlix.exe", 'a'}, {"data/gone.pak", 'b'}, {"data/same.pak", 'c'}, {"data/x.pak", 'd'}});
    const FileList after = build({{"Orlix.exe", 'e'}, {"data/new.pak", 'f'}, {"data/same.pak", 'c'}, {"data/x.pak", 'd'}});
    const Diff diff = diff_file_lists(before, after);
    EXPECT_EQ(diff.added, std::vector<std::string>{"data/new.pak"});
    EXPECT_EQ(diff.changed, std::vector<std::string>{"Orlix.exe"});
    EXPECT_EQ(diff.removed, std::vector<std::string>{"data/gone.pak"});

    FileList grown = before;
    // Index 2 is data/same.pak. The change is made on a copy, so before still holds size 3.
    grown[2].size = 4;  // the same digest with another size still counts as changed
    EXPECT_EQ(diff_file_lists(before, grown).changed, std::vector<std::string>{"data/same.pak"});
}

TEST(PublishPlan, VersionMustSortAfterEveryPublishedOneByteByByte) {
    const FileList files = build({{"Orlix.exe", 'a'}});
    const auto state = store_with(two_versions, files);
    // Versions compare as plain bytes, not as numbers. "1.10.0" against "1.1.0" first differs at
    // the fourth byte, where '0' (0x30) is above '.' (0x2E), so it is later; "1.0.5" loses at the
    // third byte.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.2.0", true}, {"1.1.0.1", true}, {"2", true},
        {"1.0.5", false},  // sorts before 1.1.0
        {"1.10.0", true},  // '1' > '.' after "1.1"
        {"1.1", false},    // a prefix sorts first
        {"0.9.0", false},
    };
    for (const auto& [version, accepted] : cases) {
        // The build equals the latest file list, so each verdict turns on the version alone. It
        // also shows that a push with no changed files is not refused.
        const PushPlan plan = plan_push(version, BaseRequest::No, files, state);
        EXPECT_EQ(plan.refusals.empty(), accepted) << version;
        if (!accepted) EXPECT_NE(plan.refusals.front().find("does not sort after"), std::string::npos) << plan.refusals.front();
    }
    // "0.10.0" after "0.9.0" is refused: the launcher would never offer it.
    const auto nine = store_with(R"({"latestVersion":"0.9.0","currentBase":"0.9.0","versions":[{"version":"0.9.0","type":"base"}]})", files);
    // The third byte decides: '1' is below '9'.
    EXPECT_FALSE(plan_push("0.10.0", BaseRequest::No, files, nine).refusals.empty());
}

TEST(PublishPlan, FirstPushIsABaseAndLaterPushesPatchTheLatest) {
    const FileList v1 = build({{"Orlix.exe", 'a'}, {"data/a.pak", 'b'}});
    // The empty state is a store with nothing published. The push becomes a base even though none
    // was asked for, as there is no version to patch.
    const PushPlan first = plan_push("1.0.0", BaseRequest::No, v1, {});
    ASSERT_TRUE(first.refusals.empty());
    EXPECT_EQ(first.kind, updater::ArchiveKind::Base);
    EXPECT_EQ(first.archive_name, "windows/1.0.0.base.zip");
    EXPECT_EQ(first.packed_paths, (std::vector<std::string>{"Orlix.exe", "data/a.pak"}));
    EXPECT_EQ(first.new_history.current_base, "1.0.0");
    EXPECT_EQ(first.new_history.latest_version, "1.0.0");
    EXPECT_TRUE(first.notes.empty());

    const FileList v2 = build({{"Orlix.exe", 'a'}, {"data/a.pak", 'c'}, {"data/b.pak", 'd'}});
    const PushPlan patch = plan_push("1.2.0", BaseRequest::No, v2, store_with(two_versions, v1));
    ASSERT_TRUE(patch.refusals.empty());
    EXPECT_EQ(patch.kind, updater::ArchiveKind::Patch);
    EXPECT_EQ(patch.archive_name, "windows/1.2.0.patch.zip");
    // Only the changed a.pak and the added b.pak are packed; Orlix.exe has the same digest in both
    // lists and stays out.
    EXPECT_EQ(patch.packed_paths, (std::vector<std::string>{"data/a.pak", "data/b.pak"}));
    EXPECT_EQ(patch.new_history.current_base, "1.0.0");
    EXPECT_EQ(patch.new_history.versions.back().previous_version, "1.1.0");

    const PushPlan base = plan_push("1.2.0", BaseRequest::Yes, v2, store_with(two_versions, v1));
    ASSERT_TRUE(base.refusals.empty());
    EXPECT_EQ(base.archive_name, "windows/1.2.0.base.zip");
    EXPECT_EQ(base.new_history.current_base, "1.2.0");
    ASSERT_EQ(base.notes.size(), 1u);
    EXPECT_NE(base.notes[0].find("whole game"), std::string::npos);
}

TEST(PublishPlan, PatchWithoutTheLatestFileListIsRefused) {
    const FileList files = build({{"Orlix.exe", 'a'}});
    // A patch is a diff against the latest file list, so without that list it cannot be worked
    // out. The refusal points to --base, which packs everything and needs no earlier list.
    const PushPlan plan = plan_push("1.2.0", BaseRequest::No, files, store_with(two_versions, std::nullopt));
    ASSERT_EQ(plan.refusals.size(), 1u);
    EXPECT_NE(plan.refusals[0].find("--base"), std::string::npos);
    EXPECT_TRUE(plan_push("1.2.0", BaseRequest::Yes, files, store_with(two_versions, std::nullopt)).refusals.empty());
}

TEST(PublishPlan, RepublishIsANoOpWhenIdenticalAndRefusedWhenNot) {
    const FileList files = build({{"Orlix.exe", 'a'}});
    auto state = store_with(two_versions, files);
    state.same_version_files = files;
    // 1.1.0 does not sort after itself, so the republish check has to come before the order rule,
    // or an identical repeat would be refused.
    EXPECT_EQ(plan_push("1.1.0", BaseRequest::No, files, state).republish, Republish::Identical);
    EXPECT_TRUE(plan_push("1.1.0", BaseRequest::No, files, state).refusals.empty());
    const PushPlan differs = plan_push("1.1.0", BaseRequest::No, build({{"Orlix.exe", 'b'}}), state);
    EXPECT_EQ(differs.republish, Republish::Differs);
    EXPECT_FALSE(differs.refusals.empty());
    state.same_version_files.reset();
    // 1.0.0 is already in the catalogue, but there is no file list to prove the build identical,
    // so the push is refused.
    EXPECT_FALSE(plan_push("1.0.0", BaseRequest::No, files, state).refusals.empty());
}

TEST(PublishPlan, CatalogueKeepsMembersItDoesNotKnow) {
    // The note and size members must survive, so the catalogue text has to be edited as JSON.
    // Writing it afresh from known fields would drop them.
    const auto text = updated_catalogue(std::string(R"({"latestVersion":"1","currentBase":"1","note":"x","versions":[{"version":"1","type":"base","size":5}]})"),
                                        "2", updater::ArchiveKind::Patch, std::string("1"));
    ASSERT_TRUE(text.ok());
    const auto json = parse_json(*text).value();
    EXPECT_EQ(json["note"], "x");
    EXPECT_EQ(json["versions"][0]["size"], 5);
    EXPECT_EQ(json["versions"][1], (Json{{"version", "2"}, {"type", "patch"}, {"previousVersion", "1"}}));
    EXPECT_EQ(json["latestVersion"], "2");
    EXPECT_EQ(json["currentBase"], "1");
}

TEST(PublishPlan, PathsPerHeldVersionFollowTheLaunchersRuns) {
    const auto history = history_of(
        R"({"latestVersion":"1.3.0","currentBase":"1.2.0","versions":[{"version":"1.0.0","type":"base"},)"
        R"({"version":"1.1.0","type":"patch","previousVersion":"1.0.0"},{"version":"1.2.0","type":"base","previousVersion":"1.1.0"},)"
        R"({"version":"1.3.0","type":"patch","previousVersion":"1.2.0"}]})");
    // The empty string stands for a player with nothing installed. The latest version is absent
    // because its holder has nothing to fetch.
    EXPECT_EQ(held_versions(history), (std::vector<std::string>{"", "1.0.0", "1.1.0", "1.2.0"}));

    const PlayerPath fresh = player_path("", history);
    ASSERT_EQ(fresh.items.size(), 2u);
    EXPECT_EQ(fresh.items[0].url, "windows/1.2.0.base.zip");
    EXPECT_EQ(fresh.items[1].url, "windows/1.3.0.patch.zip");
    EXPECT_EQ(fresh.run_starts, (std::vector<std::size_t>{0, 1}));  // two runs: the base, then the chain
    EXPECT_TRUE(fresh.reaches_latest);

    const PlayerPath old = player_path("1.0.0", history);  // sorts before currentBase: the base again
    EXPECT_EQ(old.items.front().url, "windows/1.2.0.base.zip");
    EXPECT_TRUE(old.reaches_latest);
    const PlayerPath current = player_path("1.2.0", history);
    ASSERT_EQ(current.items.size(), 1u);
    // The size table also lists the base, but only archives on the path count: 70 here, and 900 +
    // 70 = 970 for a fresh player.
    EXPECT_EQ(path_bytes(current, {{"windows/1.3.0.patch.zip", 70}, {"windows/1.2.0.base.zip", 900}}), 70u);
    EXPECT_EQ(path_bytes(fresh, {{"windows/1.3.0.patch.zip", 70}, {"windows/1.2.0.base.zip", 900}}), 970u);

    // No patch names 1.2.5 as its previous version, and it sorts after the base 1.2.0, so the base
    // is not offered either. The path is empty and must say that it falls short of the latest.
    const PlayerPath stranded = player_path("1.2.5", history);  // no step from it, sorts after the base
    EXPECT_TRUE(stranded.items.empty());
    EXPECT_FALSE(stranded.reaches_latest);
}

TEST(PublishFileList, TextRoundTripsAndDamageIsNamed) {
    // The second size is above 4294967295, so it needs more than 32 bits. Its path holds a space,
    // so parsing must take all the text after the size as the path.
    const FileList files = {{"Orlix.exe", 3, digest('a')}, {"data/with space.pak", 12345678901, digest('0')}};
    const std::string text = file_list_text(files);
    EXPECT_EQ(text, digest('a') + " 3 Orlix.exe\n" + digest('0') + " 12345678901 data/with space.pak\n");
    EXPECT_EQ(parse_file_list(text, "files/1.txt").value(), files);
    EXPECT_EQ(manifest_text(files), "Orlix.exe\ndata/with space.pak\n");
    // Paths must rise strictly: the fourth sample has b before a, and the last repeats a.
    for (const std::string& damaged : {digest('a') + " 3 Orlix.exe",                   // no line end
                                       digest('A') + " 3 Orlix.exe\n",                  // upper case
                                       digest('a') + " x Orlix.exe\n",                  // size
                                       digest('a') + " 3 b\n" + digest('a') + " 3 a\n",  // order
                                       digest('a') + " 3 a\n" + digest('a') + " 3 a\n"}) {
        const auto parsed = parse_file_list(damaged, "files/1.txt");
        ASSERT_FALSE(parsed.ok()) << damaged;
        EXPECT_EQ(parsed.error().rfind("The file list files/1.txt is damaged at line ", 0), 0u);
    }
}

TEST(PublishOptions, CommandLineAndEnvironment) {
    std::map<std::string, std::string> env;
    // Captures env by reference, so each later change to the map is seen without making a new
    // lookup.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    auto push = parse_options({"push", "--store", "s", "--build=b", "--version", "1.0", "--base", "--json"}, lookup);
    ASSERT_TRUE(push.ok()) << push.error();
    EXPECT_EQ(push->command, Command::Push);
    EXPECT_EQ(push->store, "s");
    EXPECT_EQ(push->build, "b");
    EXPECT_TRUE(push->base);
    EXPECT_TRUE(push->json);
    EXPECT_TRUE(push->previous_build.empty());
    auto previous = parse_options({"push", "--store", "s", "--build", "b", "--version", "1.1", "--previous-build", "p"}, lookup);
    ASSERT_TRUE(previous.ok()) << previous.error();
    EXPECT_EQ(previous->previous_build, "p");

    env = {{"ORLIX_PUBLISH_STORE", "es"}, {"ORLIX_PUBLISH_BUILD", "eb"}, {"ORLIX_PUBLISH_VERSION", "2"},
           {"ORLIX_PUBLISH_BASE", "0"}, {"ORLIX_PUBLISH_JSON", "1"}, {"ORLIX_PUBLISH_INSTALL_DIR", "d"}};
    auto plan = parse_options({"plan", "--version", "3"}, lookup);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->store, "es");
    EXPECT_EQ(plan->version, "3");  // the command line wins
    EXPECT_FALSE(plan->base);
    EXPECT_TRUE(plan->json);
    // The version and build still set in the environment do not disturb verify, while --version
    // given on its command line is refused further down.
    auto verify = parse_options({"verify"}, lookup);
    ASSERT_TRUE(verify.ok()) << verify.error();
    EXPECT_EQ(verify->install_dir, "d");

    // Emptied first, or the environment could supply the options that the rows below leave out.
    env.clear();
    // Each row has its own cause, in order: no command, an unknown command, no version, an option
    // without its value, a repeated option, an unknown option, an option verify does not take, a
    // URL as store, a value on a flag, and --previous-build given to plan.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"publish"}, {"push", "--store", "s", "--build", "b"}, {"push", "--store"},
          {"push", "--store", "s", "--store", "t", "--build", "b", "--version", "1"},
          {"plan", "--store", "s", "--build", "b", "--version", "1", "--colour"},
          {"verify", "--store", "s", "--install-dir", "d", "--version", "1"},
          {"push", "--store", "https://x", "--build", "b", "--version", "1"},
          {"plan", "--store", "s", "--build", "b", "--version", "1", "--base=1"},
          {"plan", "--store", "s", "--build", "b", "--version", "1", "--previous-build", "p"}}) {
        EXPECT_FALSE(parse_options(wrong, lookup).ok()) << (wrong.empty() ? "" : wrong[0]);
    }
    // The arguments are complete, so the value "yes" alone causes the refusal; "0" was accepted
    // above.
    env = {{"ORLIX_PUBLISH_BASE", "yes"}};
    EXPECT_FALSE(parse_options({"plan", "--store", "s", "--build", "b", "--version", "1"}, lookup).ok());
}

}  // namespace
}  // namespace orlix::publish
