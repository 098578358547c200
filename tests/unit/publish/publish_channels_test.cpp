// The decisions behind channels, promote, revert, withdraw, status and prune:
// who a catalogue strands, what each player's way costs, what prune may take,
// what a withdrawal leaves. Pure logic, tables of cases.

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "tools/publish/options.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/rules/prune_rule.hpp"
#include "tools/publish/rules/push_plan.hpp"
#include "tools/publish/stores/channel_store.hpp"

namespace orlix::publish {
namespace {

using Names = std::vector<std::string>;

// Runs the publishing rules on small catalogues written in a short notation and checks who reaches
// the latest version, by which archives and at what cost. catalogue() turns the notation into JSON
// text, history_of reads its published steps, and withdrawn_steps reads the withdrawn ones from
// the same text, so tests that need both pass the text to each. From these come the players'
// paths, the archives that must stay, what prune may remove, and the catalogue after a withdrawal
// or a push. The option tests at the end are separate and go through parse_options.
updater::VersionHistory history_of(const std::string& text) { return updater::parse_version_history(text).value(); }

// Catalogues in a short form: "1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 base from 1.1.0", the last step the latest,
// currentBase the last base.
std::string catalogue(const std::string& steps, const std::string& withdrawn = "") {
    // The first two members exist from the start so that the writes in parse assign to them and
    // add nothing. Adding a member to a Json that keeps its order could move the versions array,
    // to which parse holds a reference.
    Json document = {{"latestVersion", ""}, {"currentBase", ""}, {"versions", Json::array()}};
    // The inner document hides the outer one. Null means that the steps are withdrawn and must not
    // touch latestVersion or currentBase.
    const auto parse = [](const std::string& list, Json& into, Json* document) {
        std::size_t start = 0;
        while (start < list.size()) {
            auto end = list.find(';', start);
            // The last step has no ';' after it and runs to the end of the list. start then lands
            // one past the end, which stops the loop.
            if (end == std::string::npos) end = list.size();
            std::string step = list.substr(start, end - start);
            start = end + 1;
            while (!step.empty() && step.front() == ' ') step.erase(0, 1);
            // Leading blanks have to be gone by now: after "; " the first space would otherwise be
            // at 0 and the version empty.
            const std::string version = step.substr(0, step.find(' '));
            const bool base = step.find(" base") != std::string::npos;
            const auto from = step.find(" from ");
            Json entry = {{"version", version}, {"type", base ? "base" : "patch"}};
            // 6 is the length of " from ", and the rest of the step is taken whole. So "base" has
            // to stand before "from": "2.0.0 base from 1.1.0" gives 1.1.0.
            if (from != std::string::npos) entry["previousVersion"] = step.substr(from + 6);
            into.push_back(entry);
            if (!document) continue;
            (*document)["latestVersion"] = version;
            // A patch leaves currentBase as it is, so a catalogue with no base at all keeps "".
            if (base) (*document)["currentBase"] = version;
        }
    };
    parse(steps, document["versions"], &document);
    if (!withdrawn.empty()) {
        // The member is written just when there are withdrawn steps, so the other catalogues have
        // none, not an empty one.
        document[withdrawn_member] = Json::array();
        parse(withdrawn, document[withdrawn_member], nullptr);
    }
    return document.dump(2) + "\n";
}

std::vector<std::string> urls(const std::vector<updater::PlanItem>& items) {
    Names names;
    for (const auto& item : items) names.push_back(item.url);
    return names;
}

TEST(PublishChannels, StatusGivesEveryHeldVersionItsWayBytesAndStranding) {
    // Each size has its own leading digit or magnitude, so a wrong sum shows which archive was
    // counted or missed.
    const std::map<std::string, std::uint64_t> sizes = {{"windows/1.0.0.base.zip", 1000},
                                                        {"windows/1.1.0.patch.zip", 100},
                                                        {"windows/1.2.0.patch.zip", 20},
                                                        {"windows/2.0.0.base.zip", 3000},
                                                        {"windows/1.3.0.patch.zip", 30}};
    struct Case {
        const char* name;
        std::string catalogue_text;
        // held version -> bytes, or -1 when stranded
        std::vector<std::pair<std::string, long long>> expected;
    };
    // The held version "" is a fresh install. In the chain it pays 1000 + 100 + 20 = 1120, a
    // player on 1.0.0 pays 120 and one on 1.1.0 pays 20. A later base costs its 3000 whatever is
    // held. In the last case 1.0.0 and 1.1.0 lead to each other and no step leads on to 1.2.0, so
    // the walk has to notice the loop and end.
    const Case cases[] = {
        {"a chain of patches", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 from 1.1.0"),
         {{"", 1120}, {"1.0.0", 120}, {"1.1.0", 20}}},
        {"a new base: older players fetch it whole", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 2.0.0 base from 1.1.0"),
         {{"", 3000}, {"1.0.0", 3000}, {"1.1.0", 3000}}},
        {"a withdrawn latest strands its players",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0", "1.3.0 from 1.1.0"), {{"", 1100}, {"1.0.0", 100}, {"1.3.0", -1}}},
        {"a withdrawn version that a later step starts from is reached",
         catalogue("1.0.0 base; 1.2.0 from 1.0.0; 1.2.0 from 1.3.0", "1.3.0 from 1.0.0"),
         {{"", 1020}, {"1.0.0", 20}, {"1.3.0", 20}}},
        {"a step that loops back never reaches the latest",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.0.0 from 1.1.0; 1.2.0 from 1.5.0"),
         {{"", -1}, {"1.0.0", -1}, {"1.1.0", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto history = history_of(c.catalogue_text);
        const auto paths = catalogue_paths(history, withdrawn_steps(c.catalogue_text), sizes);
        std::vector<std::pair<std::string, long long>> got;
        for (const HeldPath& path : paths) {
            // -1 marks a stranded player, for whom a byte count would mean nothing. The signed
            // cast keeps both in one column.
            got.emplace_back(path.path.held, path.stranded() ? -1 : static_cast<long long>(path.bytes));
        }
        // The vectors are compared in order, so the order of the paths is checked too: fresh
        // install first, then the held versions.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(PublishChannels, PromoteLeavesBehindWhomTheChannelOffersNoWay) {
    // The live channel ends in the hotfix 1.1.1, the version that the cases below turn on.
    const auto live = history_of(catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.1.1 from 1.1.0"));
    struct Case {
        const char* name;
        std::string channel;
        Names stranded;
    };
    // In the second case the channel goes from 1.1.0 straight to 1.2.0, so a player on 1.1.1 finds
    // no step to take. A new base needs no step from the held version, so 2.0.0 takes everyone,
    // but a base that sorts before the held versions, as 0.9.0 does, is no way forward.
    const Case cases[] = {
        {"the channel goes on from the live latest", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.1.1 from 1.1.0; 1.2.0 from 1.1.1"), {}},
        {"a live hotfix the channel never saw", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 from 1.1.0"), {"1.1.1"}},
        {"a channel of a new base takes everyone", catalogue("1.0.0 base; 2.0.0 base from 1.0.0"), {}},
        {"a channel whose base sorts first strands every held version",
         catalogue("0.9.0 base"), {"1.0.0", "1.1.0", "1.1.1"}},
    };
    Names held = held_versions(live);
    // Players on the live latest are moved by a promote as well, so that version has to be asked
    // about too.
    held.push_back(live.latest_version);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stranded_by(history_of(c.channel), held), c.stranded);
    }
}

TEST(PublishChannels, InstallStepsFollowPreviousVersionBackToABase) {
    // 2.0.0 is a base that also names a previous version, which tests where the walk back ends.
    const std::string text = catalogue("1.0.0 base; 1.1.0 from 1.0.0; 2.0.0 base from 1.1.0; 2.1.0 from 2.0.0",
                                       "2.2.0 from 2.1.0");
    const auto history = history_of(text);
    const auto withdrawn = withdrawn_steps(text);
    struct Case {
        std::string version;
        // No value means that the version cannot be rebuilt from the steps given.
        std::optional<Names> steps;
    };
    // The steps come base first. For 2.1.0 the walk stops at 2.0.0 although that base names 1.1.0
    // before it, because a base holds the whole tree. 2.2.0 is found through the withdrawn list,
    // and 3.0.0 appears in neither list.
    const Case cases[] = {
        {"1.1.0", Names{"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}},
        {"2.1.0", Names{"windows/2.0.0.base.zip", "windows/2.1.0.patch.zip"}},
        {"2.2.0", Names{"windows/2.0.0.base.zip", "windows/2.1.0.patch.zip", "windows/2.2.0.patch.zip"}},
        {"3.0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto steps = install_steps(c.version, history, withdrawn);
        // Stops the test if just one side has steps; otherwise *c.steps below could be read while
        // empty.
        ASSERT_EQ(steps.has_value(), c.steps.has_value());
        if (steps) {
            EXPECT_EQ(urls(*steps), *c.steps);
        }
    }
    // The withdrawn step is found only when the caller hands it in.
    EXPECT_FALSE(install_steps("2.2.0", history).has_value());
    // A loop of patches without a base says nothing.
    EXPECT_FALSE(install_steps("1.1.0", history_of(catalogue("1.0.0 from 1.1.0; 1.1.0 from 1.0.0"))).has_value());
}

TEST(PublishChannels, ArchivesNeededKeepEveryPathAndEveryTreeTheProofRebuilds) {
    struct Case {
        const char* name;
        std::string catalogue_text;
        Names needed;
    };
    // The lists are in name order, the order of the result, not in install order. In the second
    // case 1.0.0 and 1.1.0 players fetch the 2.0.0 base, so their archives drop out. In the last
    // case a fresh install starts at the 1.0.0 base, but 1.2.0 can also be reached from 1.0.5,
    // whose tree comes from the 0.9.0 base; that keeps both 0.9.0 and 1.0.5.
    const Case cases[] = {
        {"a chain: all of it", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 from 1.1.0"),
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip", "windows/1.2.0.patch.zip"}},
        {"after a new base the older archives serve nobody",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0; 2.0.0 base from 1.1.0; 2.1.0 from 2.0.0"),
         {"windows/2.0.0.base.zip", "windows/2.1.0.patch.zip"}},
        {"a withdrawn version left behind keeps what rebuilds it: the next push moves its players on",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0", "1.2.0 from 1.1.0"),
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip", "windows/1.2.0.patch.zip"}},
        {"a withdrawn base left behind keeps its base",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0", "2.0.0 base from 1.1.0"),
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip", "windows/2.0.0.base.zip"}},
        {"a withdrawn version with a way forward keeps what rebuilds it",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.3.0 from 1.1.0; 1.3.0 from 1.2.0", "1.2.0 from 1.1.0"),
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip", "windows/1.2.0.patch.zip", "windows/1.3.0.patch.zip"}},
        {"a side branch off the fresh way is rebuilt by the proof",
         catalogue("0.9.0 base; 1.0.5 from 0.9.0; 1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 from 1.1.0; 1.2.0 from 1.0.5"),
         {"windows/0.9.0.base.zip", "windows/1.0.0.base.zip", "windows/1.0.5.patch.zip", "windows/1.1.0.patch.zip",
          "windows/1.2.0.patch.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto needed = archives_needed(history_of(c.catalogue_text), withdrawn_steps(c.catalogue_text));
        EXPECT_EQ(Names(needed.begin(), needed.end()), c.needed);
    }
}

TEST(PublishChannels, PruneTakesOnlyArchivesUnneededForLongerThanTheGrace) {
    // Seconds, with a fixed now so that the ages below come out exact.
    constexpr std::int64_t day = 86400, now = 1'800'000'000;
    // The file list and the catalogue are in the listing to show that prune passes over names that
    // are not archives, needed or not.
    const Names archives = {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip", "windows/2.0.0.base.zip",
                            "channels/beta/windows/1.0.0.base.zip", "files/1.0.0.txt", "version-history.json"};
    // Names are compared whole. The beta channel's 1.0.0 base is needed, yet that does not keep
    // the live archive of the same file name.
    const std::set<std::string> needed = {"windows/2.0.0.base.zip", "channels/beta/windows/1.0.0.base.zip"};
    struct Case {
        const char* name;
        PruneRecord record;
        std::int64_t grace;
        Names removable, waiting;
    };
    // An archive goes when now minus its first time is greater than the grace. With 7 days, an age
    // of 8 is taken, while 6 and exactly 7 wait. With a grace of 0 an archive first seen now has
    // age 0, which is not greater, so it takes at least two runs to remove one. A first time in
    // the future gives a negative age and waits as well.
    const Case cases[] = {
        {"first seen now: recorded, not taken even with no grace", {}, 0, {},
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}},
        {"older than the grace", {{"windows/1.0.0.base.zip", now - 8 * day}, {"windows/1.1.0.patch.zip", now - 6 * day}},
         7 * day, {"windows/1.0.0.base.zip"}, {"windows/1.1.0.patch.zip"}},
        {"exactly the grace is not longer than it", {{"windows/1.0.0.base.zip", now - 7 * day}}, 7 * day, {},
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}},
        {"needed again: never taken, whatever the record says", {{"windows/2.0.0.base.zip", now - 99 * day}}, 0, {},
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}},
        {"a time in the future (a clock set wrong) waits", {{"windows/1.0.0.base.zip", now + day}}, 0, {},
         {"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PruneDecision decision = decide_prune(archives, needed, c.record, now, c.grace);
        Names removable, waiting, recorded;
        for (const auto& candidate : decision.removable) removable.push_back(candidate.name);
        for (const auto& candidate : decision.waiting) waiting.push_back(candidate.name);
        for (const auto& [name, since] : decision.record) recorded.push_back(name);
        EXPECT_EQ(removable, c.removable);
        EXPECT_EQ(waiting, c.waiting);
        // Every unneeded archive is in the new record, with its first time kept; nothing else is.
        EXPECT_EQ(recorded, (Names{"windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"}));
        // The first time must carry over from run to run. If each run wrote now instead, the wait
        // would start afresh and no archive would ever outlast its grace. An archive taken in this
        // run still stands in the record.
        for (const auto& [name, since] : decision.record) {
            const auto known = c.record.find(name);
            EXPECT_EQ(since, known == c.record.end() ? now : known->second) << name;
        }
    }
}

TEST(PublishChannels, PruneRecordRoundTripsAndDamageIsNamed) {
    // One name has a space in it and one time is 0, the two values most likely to be lost on the
    // way through text.
    const PruneRecord record = {{"windows/1.0.0.base.zip", 1'797'600'000}, {"channels/a-b/windows/x y.patch.zip", 0}};
    const std::string text = prune_record_text(record);
    // Lines are ordered by name, not by time. The first space ends the time, and the rest of the
    // line is the name, spaces included.
    EXPECT_EQ(text, "1970-01-01T00:00:00Z channels/a-b/windows/x y.patch.zip\n2026-12-18T13:20:00Z windows/1.0.0.base.zip\n");
    EXPECT_EQ(parse_prune_record(text).value(), record);
    // An empty record is a valid one, as for a store that was never pruned.
    EXPECT_TRUE(parse_prune_record("").value().empty());
    for (const std::string damaged :
         {"2026-12-15T16:00:00Z files/1.0.0.txt\n", "2026-12-15 16:00:00 windows/a.zip\n", "2026-13-01T00:00:00Z windows/a.zip\n",
          "2026-02-30T00:00:00Z windows/a.zip\n", "2026-12-15T16:00:00Zwindows/a.zip\n", "windows/a.zip\n"}) {
        const auto parsed = parse_prune_record(text + damaged);
        ASSERT_FALSE(parsed.ok()) << damaged;
        EXPECT_EQ(parsed.error(), "The prune record unneeded-since.txt is damaged at line 3.");
    }
    struct NameCase {
        const char* name;
        bool archive;
    };
    // The first element spells out its type because the compiler cannot deduce the list's type
    // from bare braces. A "." or ".." as a whole path component is refused, and so is a backslash.
    // "..zip" passes because it is a "." followed by the ending, while ".zip" has nothing before
    // the ending.
    for (const NameCase& c : {NameCase{"windows/1.0.0.base.zip", true}, {"channels/beta/windows/1.0.0.patch.zip", true},
                              {"windows/sub/1.0.0.base.zip", false}, {"channels//windows/a.zip", false},
                              {"channels/beta/files/1.0.0.txt", false}, {"files/1.zip", false}, {"windows/.zip", false},
                              {"version-history.json", false}, {"channels/../windows/1.0.0.base.zip", false},
                              {"channels/./windows/1.0.0.base.zip", false}, {"channels/beta/windows/..zip", true},
                              {"channels/a\\..\\b/windows/1.zip", false}}) {
        EXPECT_EQ(is_archive_name(c.name), c.archive) << c.name;
    }
}

TEST(PublishChannels, WithdrawGoesBackToTheVersionPushedOver) {
    struct Case {
        const char* name;
        std::string catalogue_text;
        std::string version;
        std::string latest, base;  // empty latest: refused
        std::string refusal_start;
    };
    // Withdrawing a base has to move currentBase back too: from 2.0.0 to 1.0.0, while the latest
    // becomes 1.1.0. In the last case 1.2.0 follows 1.1.0, which stands in the withdrawn list
    // alone, so no published version is left to go back to.
    const Case cases[] = {
        {"a patch", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 from 1.1.0"), "1.2.0", "1.1.0", "1.0.0", ""},
        {"a new base goes back to the base before",
         catalogue("1.0.0 base; 1.1.0 from 1.0.0; 2.0.0 base from 1.1.0"), "2.0.0", "1.1.0", "1.0.0", ""},
        {"not the latest", catalogue("1.0.0 base; 1.1.0 from 1.0.0; 1.2.0 from 1.1.0"), "1.1.0", "", "",
         "Only the latest version can be withdrawn"},
        {"the first version", catalogue("1.0.0 base"), "1.0.0", "", "", "The version \"1.0.0\" was pushed over no version"},
        {"pushed over a version already withdrawn", catalogue("1.0.0 base; 1.2.0 from 1.1.0", "1.1.0 from 1.0.0"), "1.2.0",
         "", "", "The version \"1.2.0\" was pushed over no version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto withdrawal = withdraw_version(c.catalogue_text, c.version);
        if (c.latest.empty()) {
            ASSERT_FALSE(withdrawal.ok());
            // rfind with position 0 looks at the start of the text alone, so 0 means that the
            // error begins with refusal_start.
            EXPECT_EQ(withdrawal.error().rfind(c.refusal_start, 0), 0u) << withdrawal.error();
            continue;
        }
        ASSERT_TRUE(withdrawal.ok()) << withdrawal.error();
        EXPECT_EQ(withdrawal->history.latest_version, c.latest);
        EXPECT_EQ(withdrawal->history.current_base, c.base);
        // No step to the withdrawn version may remain, or players would still be led to it.
        for (const auto& entry : withdrawal->history.versions) EXPECT_NE(entry.version, c.version);
        ASSERT_FALSE(withdrawal->withdrawn.empty());
        // The step moves to the end of the withdrawn list rather than being lost; archives_needed
        // and install_steps depend on finding it there.
        EXPECT_EQ(withdrawal->withdrawn.back().version, c.version);
        // Its players are left behind until a push reaches them.
        EXPECT_EQ(stranded_by(withdrawal->history, {c.version}), Names{c.version});
    }
    // Members the tool does not know stay.
    Json document = parse_json(catalogue("1.0.0 base; 1.1.0 from 1.0.0")).value();
    // A member unknown to the tool, to be found again in the text that the withdrawal writes.
    document["studio"] = "kept";
    const auto kept = withdraw_version(document.dump(), "1.1.0");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(parse_json(kept->catalogue_text).value()["studio"], "kept");
}

TEST(PublishChannels, APushAfterAWithdrawalReachesItsPlayersToo) {
    const std::string text = catalogue("1.0.0 base; 1.1.0 from 1.0.0", "1.2.0 from 1.1.0");
    // The state is filled by hand as it would be read from a store: the catalogue text, both step
    // lists parsed from it, and the files that players hold.
    PublishedState state;
    state.catalogue_text = text;
    state.history = history_of(text);
    state.withdrawn = withdrawn_steps(text);
    // Path and digest vary while the size stays 3, so a changed file shows by its digest alone.
    const auto record = [](const char* path, char hash) { return FileRecord{path, 3, std::string(64, hash)}; };
    state.latest_files = FileList{record("Orlix.exe", 'a'), record("data/a.pak", 'a')};
    // What players on the withdrawn 1.2.0 have on disk. It differs from 1.1.0 in Orlix.exe and in
    // the extra data/b.pak.
    state.stranded_withdrawn = {{"1.2.0", FileList{record("Orlix.exe", 'b'), record("data/a.pak", 'a'), record("data/b.pak", 'b')}}};
    const FileList build = {record("Orlix.exe", 'a'), record("data/a.pak", 'c')};

    // Sorting before a withdrawn version is refused like sorting before a published one.
    EXPECT_FALSE(plan_push("1.1.5", BaseRequest::No, build, state).refusals.empty());

    // The push must plan against two trees at once, that of the latest 1.1.0 and that of the
    // withdrawn 1.2.0.
    const PushPlan plan = plan_push("1.3.0", BaseRequest::No, build, state);
    ASSERT_TRUE(plan.refusals.empty()) << plan.refusals.front();
    // data/a.pak changed since 1.1.0; Orlix.exe differs from what 1.2.0's players hold.
    EXPECT_EQ(plan.packed_paths, (Names{"Orlix.exe", "data/a.pak"}));
    const auto from_withdrawn = player_path("1.2.0", plan.new_history);
    EXPECT_TRUE(from_withdrawn.reaches_latest);
    // One patch archive serves both groups, so the new history needs a step to 1.3.0 from each of
    // the two versions.
    EXPECT_EQ(urls(from_withdrawn.items), Names{"windows/1.3.0.patch.zip"});
    EXPECT_EQ(urls(player_path("1.1.0", plan.new_history).items), Names{"windows/1.3.0.patch.zip"});
}

TEST(PublishChannels, ChannelNamesAreOnePlainComponent) {
    for (const char* good : {"beta", "qa-2", "release_candidate.1", "A"}) {
        EXPECT_FALSE(channel_name_refusal(good).has_value()) << good;
    }
    // The name becomes a directory in the store, so separators, a leading dot and the empty name
    // are refused, as are a trailing space, a letter outside ASCII, a colon and a length of 65.
    // The vector's type is written out because the list mixes literals with a std::string.
    for (const std::string& bad : std::vector<std::string>{"", ".hidden", "..", "a/b", "a\\b", "beta ", "bêta", "a:b", std::string(65, 'x')}) {
        EXPECT_TRUE(channel_name_refusal(bad).has_value()) << bad;
    }
    EXPECT_EQ(channel_prefix("beta"), "channels/beta/");
}

TEST(PublishOptions, ChannelCommandsAndTheirOptions) {
    std::map<std::string, std::string> env;
    // Reads env at the time of each call, so the assignments to env below take effect without a
    // new lookup.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    auto promote = parse_options({"promote", "--store", "s", "--channel", "beta"}, lookup);
    ASSERT_TRUE(promote.ok()) << promote.error();
    EXPECT_EQ(promote->command, Command::Promote);
    EXPECT_EQ(promote->channel, "beta");
    // One option is given with "=" and the other as two arguments; both forms must parse.
    auto revert = parse_options({"revert", "--store", "s", "--to=1.1.0", "--as", "1.2.1"}, lookup);
    ASSERT_TRUE(revert.ok()) << revert.error();
    EXPECT_EQ(revert->revert_to, "1.1.0");
    EXPECT_EQ(revert->revert_as, "1.2.1");
    // The version to withdraw is a plain argument, not an option.
    auto withdraw = parse_options({"withdraw", "1.2.0", "--store", "s"}, lookup);
    ASSERT_TRUE(withdraw.ok()) << withdraw.error();
    EXPECT_EQ(withdraw->version, "1.2.0");
    auto status = parse_options({"status", "--store", "https://example.invalid/orlix"}, lookup);
    ASSERT_TRUE(status.ok()) << status.error();
    // No channel given means the live catalogue, held as an empty name.
    EXPECT_EQ(status->channel, "");

    // Both commands below see these values. prune has to leave the channel aside rather than fail
    // on it, while push takes it up.
    env = {{"ORLIX_PUBLISH_STORE", "es"}, {"ORLIX_PUBLISH_OLDER_THAN", "14"}, {"ORLIX_PUBLISH_DRY_RUN", "1"},
           {"ORLIX_PUBLISH_CHANNEL", "beta"}};
    auto prune = parse_options({"prune"}, lookup);
    ASSERT_TRUE(prune.ok()) << prune.error();
    EXPECT_EQ(prune->older_than_days, 14u);
    EXPECT_TRUE(prune->dry_run);
    EXPECT_EQ(prune->channel, "");  // prune looks at every catalogue
    auto push = parse_options({"push", "--build", "b", "--version", "1"}, lookup);
    ASSERT_TRUE(push.ok()) << push.error();
    EXPECT_EQ(push->channel, "beta");

    // Needed before the refusals: with the channel still in env, the first case would find one
    // there and parse.
    env.clear();
    for (const std::vector<std::string>& wrong : {
             std::vector<std::string>{"promote", "--store", "s"},                            // no channel
             {"promote", "--store", "s", "--channel", "../live"},                            // not a plain name
             {"revert", "--store", "s", "--to", "1"},                                        // no --as
             {"withdraw", "--store", "s"},                                                   // no version
             {"withdraw", "1", "2", "--store", "s"},                                         // two versions
             {"prune", "--store", "s", "--older-than", "a week"},                            // not a number
             {"prune", "--store", "s", "--older-than", "7", "--channel", "beta"},            // prune takes no channel
             {"status", "--store", "s", "--dry-run"},                                        // nor does status dry-run
             {"promote", "--store", "https://x", "--channel", "beta"},                       // https is read-only
             {"push", "--store", "s", "--build", "b", "--version", "1", "--older-than", "3"},
         }) {
        // The label shows the command and the last argument, enough to tell the cases apart.
        EXPECT_FALSE(parse_options(wrong, lookup).ok()) << wrong[0] << " " << wrong.back();
    }
}

}  // namespace
}  // namespace orlix::publish
