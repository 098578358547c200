/*
 * Checks the way from a catalogue's text to the decision whether an update is due. Parsing comes
 * first: a body is either accepted with typed members or refused as a whole with one fixed
 * message. The entries then serve two searches, one for the base archive of a version and one for
 * the chain of steps that leads on from an installed version. Byte-wise version order and that
 * chain feed the status rules, whose result is finally written as JSON. Most tests build their
 * history directly, so a failure there does not point to the parser.
 */
#include "commands/updater/version_catalogue.hpp"

#include <gtest/gtest.h>

#include "commands/updater/check_version.hpp"

namespace orlix::updater {
namespace {

using namespace std::string_view_literals;

// body is a string_view so that a row can carry a NUL byte within its length.
struct ParseCase {
    const char* name;
    std::string_view body;
    bool accepted;
};

class CatalogueParsing : public ::testing::TestWithParam<ParseCase> {};

// Each refused body must give the same message, whatever was wrong with it.
TEST_P(CatalogueParsing, AcceptsOnlyWellTypedDocuments) {
    const auto& c = GetParam();
    auto parsed = parse_version_history(c.body);
    EXPECT_EQ(parsed.ok(), c.accepted) << c.body;
    if (!c.accepted) {
        EXPECT_EQ(parsed.error(), "error decoding response body");
    }
}

// Repeated members are refused only where the reader knows the name: "note" and "x" may occur
// twice, "latestVersion" and "type" may not. A size of 0 is accepted while a revision of 0 is not,
// and 18446744073709551616 is 2^64, one more than 64 bits hold. The NUL row needs its sv suffix,
// as a plain literal would end before the NUL and leave a valid document. The row names become
// test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueParsing,
    ::testing::Values(
        ParseCase{"minimal", R"({"latestVersion":"1.0","currentBase":"1.0","versions":[]})", true},
        ParseCase{"unknown_members_ignored", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","x":5}],"extra":[1]})", true},
        ParseCase{"unknown_member_repeated", R"({"note":1,"latestVersion":"1","note":2,"currentBase":"1","versions":[{"version":"1","x":0,"type":"base","x":1}]})", true},
        ParseCase{"previous_missing", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base"}]})", true},
        ParseCase{"html_page", "<html><body>404 Not Found</body></html>", false},
        ParseCase{"empty_body", "", false},
        ParseCase{"array", "[]", false},
        ParseCase{"missing_latest", R"({"currentBase":"1","versions":[]})", false},
        ParseCase{"missing_versions", R"({"latestVersion":"1","currentBase":"1"})", false},
        ParseCase{"numeric_latest", R"({"latestVersion":1,"currentBase":"1","versions":[]})", false},
        ParseCase{"versions_object", R"({"latestVersion":"1","currentBase":"1","versions":{}})", false},
        ParseCase{"entry_missing_type", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1"}]})", false},
        ParseCase{"previous_null", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"patch","previousVersion":null}]})", false},
        ParseCase{"entry_not_object", R"({"latestVersion":"1","currentBase":"1","versions":["1"]})", false},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF{\"latestVersion\":\"1\",\"currentBase\":\"1\",\"versions\":[]}", false},
        ParseCase{"nul_after_document", "{\"latestVersion\":\"1\",\"currentBase\":\"1\",\"versions\":[]}\0"sv, false},
        ParseCase{"trailing_text", R"({"latestVersion":"1","currentBase":"1","versions":[]} x)", false},
        ParseCase{"repeated_member", R"({"latestVersion":"1","latestVersion":"2","currentBase":"1","versions":[]})", false},
        ParseCase{"repeated_entry_member", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","type":"patch"}]})", false},
        // The members of a store that checks: each with its type, or the whole document goes.
        ParseCase{"checked_members", R"({"latestVersion":"1","currentBase":"1","revision":42,"expires":"2027-02-01T00:00:00Z","versions":[{"version":"1","type":"base","size":0,"sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","growth":7}],"fileLists":{"1":{"size":3,"sha256":"x"}}})", true},
        ParseCase{"revision_zero", R"({"latestVersion":"1","currentBase":"1","revision":0,"versions":[]})", false},
        ParseCase{"revision_negative", R"({"latestVersion":"1","currentBase":"1","revision":-3,"versions":[]})", false},
        ParseCase{"revision_fraction", R"({"latestVersion":"1","currentBase":"1","revision":4.5,"versions":[]})", false},
        ParseCase{"revision_text", R"({"latestVersion":"1","currentBase":"1","revision":"4","versions":[]})", false},
        ParseCase{"revision_too_large", R"({"latestVersion":"1","currentBase":"1","revision":18446744073709551616,"versions":[]})", false},
        ParseCase{"revision_repeated", R"({"latestVersion":"1","currentBase":"1","revision":4,"revision":3,"versions":[]})", false},
        ParseCase{"expires_not_a_date", R"({"latestVersion":"1","currentBase":"1","expires":"tomorrow","versions":[]})", false},
        ParseCase{"expires_number", R"({"latestVersion":"1","currentBase":"1","expires":1767225600,"versions":[]})", false},
        ParseCase{"size_negative", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","size":-1}]})", false},
        ParseCase{"size_text", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","size":"5"}]})", false},
        ParseCase{"growth_fraction", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","growth":1.5}]})", false},
        ParseCase{"sha256_upper_case", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","sha256":"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"}]})", false},
        ParseCase{"sha256_short", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","sha256":"e3b0c442"}]})", false},
        ParseCase{"sha256_null", R"({"latestVersion":"1","currentBase":"1","versions":[{"version":"1","type":"base","sha256":null}]})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Acceptance alone would not show that values arrive, so this reads them back, once from a
// catalogue that has the optional members and once from one that does not.
TEST(CatalogueParsing, ReadsTheMembersOfAStoreThatChecks) {
    const auto parsed = parse_version_history(
        R"({"latestVersion":"1.1.0","currentBase":"1.0.0","revision":42,"expires":"2027-02-01T01:30:00+01:00",)"
        R"("versions":[{"version":"1.0.0","type":"base","size":624416125,"sha256":"00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff","growth":1000618147},)"
        R"({"version":"1.1.0","previousVersion":"1.0.0","type":"patch"}]})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->revision, 42u);
    ASSERT_TRUE(parsed->expires.has_value());
    // 01:30 at +01:00 is 00:30 UTC. Midnight UTC on that day is 1801440000, and 1800 seconds more
    // give the expected number; ignoring the offset would be 3600 too high.
    EXPECT_EQ(parsed->expires->time_since_epoch(), std::chrono::seconds(1801441800)) << "00:30 UTC";
    const VersionEntry& base = parsed->versions[0];
    EXPECT_EQ(base.size, 624416125u);
    EXPECT_EQ(base.sha256, "00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff");
    EXPECT_EQ(base.growth, 1000618147u);
    const VersionEntry& patch = parsed->versions[1];
    EXPECT_FALSE(patch.size || patch.sha256 || patch.growth) << "a step without them has none";

    const auto plain = parse_version_history(R"({"latestVersion":"1","currentBase":"1","versions":[]})");
    ASSERT_TRUE(plain.ok());
    // A document without a revision reads as 0. As a written 0 is refused, 0 can only mean that
    // none was given.
    EXPECT_EQ(plain->revision, 0u);
    EXPECT_FALSE(plain->expires.has_value());
}

TEST(CatalogueParsing, TheBaseArchiveIsTheFirstBaseEntryOfItsVersion) {
    VersionHistory history;
    // The first entry has the right version but the wrong type, and the last has both but comes
    // later, so only the entry with size 10 is correct.
    history.versions = {{"1.0.0", "patch", "0.9.0"}, {"1.0.0", "base", "", 10}, {"1.0.0", "base", "", 20}};
    const VersionEntry* base = find_base_entry("1.0.0", history);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->size, 10u);
    // A version without a base entry gives null, which callers must check before use.
    EXPECT_EQ(find_base_entry("2.0.0", history), nullptr);
}

// Sets just the three members that the searches and rules below need; the others keep their
// defaults.
VersionHistory catalogue(std::string latest, std::string base, std::vector<VersionEntry> entries) {
    return VersionHistory{std::move(latest), std::move(base), std::move(entries)};
}

// Writes each step as target<-start, so a comparison shows where a step begins as well as where it
// leads. The chain holds plain pointers to entries, which is why the tests keep the history in a
// named variable while they use it.
std::vector<std::string> versions_of(const std::vector<const VersionEntry*>& chain) {
    std::vector<std::string> out;
    for (const auto* entry : chain) out.push_back(entry->version + "<-" + entry->previous_version);
    return out;
}

TEST(UpdateChain, FollowsStepsInDocumentOrderAndStopsAtLatest) {
    // The step to 1.2.0 is listed before the step to 1.1.0 that it depends on, so one forward pass
    // over the list would miss it. The step to 1.3.0 would fit on, but the walk has reached
    // latestVersion by then.
    const auto history = catalogue("1.2.0", "1.0.0",
                                   {{"1.0.0", "base", ""}, {"1.2.0", "patch", "1.1.0"}, {"1.1.0", "patch", "1.0.0"},
                                    {"1.3.0", "patch", "1.2.0"}});
    EXPECT_EQ(versions_of(find_update_chain("1.0.0", history)), (std::vector<std::string>{"1.1.0<-1.0.0", "1.2.0<-1.1.0"}));
}

TEST(UpdateChain, FirstOfTwoMatchingEntriesWins) {
    // Two steps start from "1". The first listed is taken, although the second would reach the
    // latest version at once.
    const auto history = catalogue("2", "1", {{"1.5", "patch", "1"}, {"2", "patch", "1"}, {"2", "patch", "1.5"}});
    EXPECT_EQ(versions_of(find_update_chain("1", history)), (std::vector<std::string>{"1.5<-1", "2<-1.5"}));
}

TEST(UpdateChain, PartialChainStopsWhereNoStepContinues) {
    // Nothing leads on to 1.2.0, yet the step already found is returned and not dropped.
    const auto history = catalogue("1.2.0", "1.0.0", {{"1.1.0", "patch", "1.0.0"}});
    EXPECT_EQ(versions_of(find_update_chain("1.0.0", history)), (std::vector<std::string>{"1.1.0<-1.0.0"}));
}

TEST(UpdateChain, CycleEndsWithoutTakingAnEntryTwice) {
    // The latest version, 9, cannot be reached, so it does not end the walk. After 1.1.0 and back
    // to 1.0.0, the only step that fits has been used, and the walk stops with two entries.
    const auto history = catalogue("9", "1", {{"1.1.0", "patch", "1.0.0"}, {"1.0.0", "patch", "1.1.0"}});
    EXPECT_EQ(versions_of(find_update_chain("1.0.0", history)), (std::vector<std::string>{"1.1.0<-1.0.0", "1.0.0<-1.1.0"}));
}

// The walk goes by version and previous version; the type does not keep an entry out of the chain.
TEST(UpdateChain, BaseTypedStepIsTakenLikeAnyOther) {
    const auto history = catalogue("2", "1", {{"2", "base", "1"}});
    EXPECT_EQ(find_update_chain("1", history).size(), 1u);
}

TEST(UpdateChain, LongChainInReverseDocumentOrder) {
    // 200,000 steps, each listed before the one it starts from, with a decoy
    // for every version further down that the first match must beat.
    constexpr int steps = 200000;
    std::vector<VersionEntry> entries;
    entries.reserve(2 * steps);
    // The step to v1 ends up at index 199,999. Searching from the front for every step would look
    // at about 20 billion entries in all, so the size makes a slow search show.
    for (int i = steps; i >= 1; --i) entries.push_back({"v" + std::to_string(i), "patch", "v" + std::to_string(i - 1)});
    // decoy1 starts from v0 just as v1 does, but stands later. Taking a later match would end the
    // chain after one step, since nothing starts from a decoy.
    for (int i = 1; i <= steps; ++i) entries.push_back({"decoy" + std::to_string(i), "patch", "v" + std::to_string(i - 1)});
    const auto history = catalogue("v" + std::to_string(steps), "v0", std::move(entries));

    const auto chain = find_update_chain("v0", history);
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(steps));
    EXPECT_EQ(chain.front()->version, "v1");
    // Index 0 holds v1, so index 100,000 holds v100001.
    EXPECT_EQ(chain[steps / 2]->version, "v" + std::to_string(steps / 2 + 1));
    EXPECT_EQ(chain.back()->version, "v" + std::to_string(steps));
    // From the middle, the rest of the road.
    EXPECT_EQ(find_update_chain("v" + std::to_string(steps - 3), history).size(), 3u);
}

TEST(UpdateChain, LongCatalogueParsedAndWalked) {
    // The same walk from the catalogue's text: 200,000 steps, each a JSON
    // object in one long array (the reader's callback parser took quadratic
    // time over such an array).
    constexpr int steps = 200000;
    // The steps are again written highest first, so the text puts the walk's first step at the
    // very end of the array.
    std::string body = R"({"latestVersion":"v200000","currentBase":"v0","versions":[)";
    for (int i = steps; i >= 1; --i) {
        body += R"({"version":"v)" + std::to_string(i) + R"(","type":"patch","previousVersion":"v)" + std::to_string(i - 1) + R"("})";
        // The last entry, i = 1, closes the array and the object instead of adding a comma, which
        // JSON would not allow there.
        body += i > 1 ? "," : "]}";
    }
    auto history = parse_version_history(body);
    ASSERT_TRUE(history.ok()) << history.error();
    ASSERT_EQ(history->versions.size(), static_cast<std::size_t>(steps));
    const auto chain = find_update_chain("v0", *history);
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(steps));
    EXPECT_EQ(chain.back()->version, "v200000");
}

// Versions are compared as bytes, not as numbers: at the third character '1' is less than '9', so
// 0.10.0 comes first. A version that is the beginning of another sorts before it, and equal ones
// are not before each other.
TEST(VersionOrder, IsByteWise) {
    EXPECT_TRUE(version_sorts_before("0.10.0", "0.9.0"));
    EXPECT_TRUE(version_sorts_before("1.0", "1.0.1"));
    EXPECT_FALSE(version_sorts_before("1.0", "1.0"));
    EXPECT_TRUE(version_sorts_before("Z", "a"));
    // Holds only if bytes compare as unsigned: 0xC3 is 195, above 97 for 'a', but as a signed char
    // it would be -61 and sort first.
    EXPECT_TRUE(version_sorts_before("a", "\xC3\xA9"));  // high bytes sort after ASCII
}

struct StatusCase {
    const char* name;
    const char* local;
    VersionHistory history;
    const char* status;
};

class VersionStatus : public ::testing::TestWithParam<StatusCase> {};

// The result must also repeat the installed and the latest version unchanged, including an empty
// installed version.
TEST_P(VersionStatus, FirstMatchingRuleDecides) {
    const auto& c = GetParam();
    const auto result = decide_version_status(c.local, c.history);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.local_version, c.local);
    EXPECT_EQ(result.latest_version, c.history.latest_version);
}

// The order of the rules matters in the second row: 1.3.0 is the latest, so the step onward to
// 1.4.0 is not offered. A chain that stops short of the latest still counts as an update. With no
// step at all, byte order against currentBase decides: 0.1.0 is before 0.2.0 and gets an update,
// while 0.9.0 is not before 0.10.0 and counts as up to date.
INSTANTIATE_TEST_SUITE_P(
    Rules, VersionStatus,
    ::testing::Values(
        StatusCase{"not_installed", "", catalogue("1.2.0", "1.0.0", {}), "not_installed"},
        StatusCase{"equal_latest_beats_step", "1.3.0", catalogue("1.3.0", "1.0.0", {{"1.4.0", "patch", "1.3.0"}}), "up_to_date"},
        StatusCase{"full_chain", "1.0.0", catalogue("1.2.0", "1.0.0", {{"1.1.0", "patch", "1.0.0"}, {"1.2.0", "patch", "1.1.0"}}), "update_available"},
        StatusCase{"partial_chain", "1.0.0", catalogue("1.2.0", "1.0.0", {{"1.1.0", "patch", "1.0.0"}}), "update_available"},
        StatusCase{"byte_order_after_base", "0.9.0", catalogue("0.11.0", "0.10.0", {}), "up_to_date"},
        StatusCase{"before_base", "0.1.0", catalogue("0.3.0", "0.2.0", {}), "update_available"},
        StatusCase{"unknown_newer", "2.0.0", catalogue("1.2.0", "1.0.0", {{"1.1.0", "patch", "1.0.0"}}), "up_to_date"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole text is compared, so renaming or reordering a member fails here even if the values are
// right.
TEST(VersionCheckJson, MembersInBoundaryOrder) {
    EXPECT_EQ(to_compact_json(to_json(VersionCheckResult{"up_to_date", "1.0", "1.0"})),
              R"({"status":"up_to_date","local_version":"1.0","latest_version":"1.0"})");
}

}  // namespace
}  // namespace orlix::updater
