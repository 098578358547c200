// Which archives a run fetches: a table of installed versions and catalogues.

#include "commands/updater/update_plan.hpp"

#include <gtest/gtest.h>

namespace orlix::updater {
namespace {

// No slash at the end: the expected URLs are this, then /windows/, the version, a dot, the kind
// and .zip.
constexpr const char* store = "https://store.test";

VersionHistory catalogue(std::string latest, std::string base, std::vector<VersionEntry> versions) {
    return {std::move(latest), std::move(base), std::move(versions)};
}

// From 1.0.0 both patches apply in turn; with nothing installed the run takes the 1.0.0 base
// archive.
const VersionHistory two_patches = catalogue("1.2.0", "1.0.0",
                                             {{"1.0.0", "base", ""},
                                              {"1.1.0", "patch", "1.0.0"},
                                              {"1.2.0", "patch", "1.1.0"}});

// urls is compared as a whole, so the order of the archives counts as well as their names.
struct PlanCase {
    const char* label;
    std::string installed;
    VersionHistory history;
    std::vector<std::string> urls;
};

std::vector<std::string> urls_of(const std::vector<PlanItem>& plan) {
    std::vector<std::string> urls;
    for (const auto& item : plan) urls.push_back(item.url);
    return urls;
}

TEST(UpdatePlan, Table) {
    // The byte order row turns on the third character: '9' sorts after '1', so 0.9.0 is not before
    // the base 0.10.0, and without a step from it nothing is fetched. In the row after it 0.1.0
    // does sort before 0.2.0, and the base archive wins over the step to 0.1.1 that the catalogue
    // offers.
    const std::vector<PlanCase> cases = {
        {"fresh install stops at currentBase", "", two_patches, {"https://store.test/windows/1.0.0.base.zip"}},
        {"chain of two patches in order", "1.0.0", two_patches,
         {"https://store.test/windows/1.1.0.patch.zip", "https://store.test/windows/1.2.0.patch.zip"}},
        {"partial chain as far as it goes", "1.0.0",
         catalogue("1.3.0", "1.0.0", {{"1.1.0", "patch", "1.0.0"}}), {"https://store.test/windows/1.1.0.patch.zip"}},
        {"up to date: empty plan", "1.2.0", two_patches, {}},
        {"unknown version after currentBase: empty plan", "2.0.0", two_patches, {}},
        {"installed before currentBase: base archive", "0.1.0", catalogue("0.3.0", "0.2.0", {}),
         {"https://store.test/windows/0.2.0.base.zip"}},
        {"byte order, not numbers: 0.9.0 is after 0.10.0", "0.9.0", catalogue("0.11.0", "0.10.0", {}), {}},
        {"a step before currentBase still gets the base", "0.1.0",
         catalogue("0.3.0", "0.2.0", {{"0.1.1", "patch", "0.1.0"}}), {"https://store.test/windows/0.2.0.base.zip"}},
        {"type exactly base gives kind base", "1.0.0", catalogue("2.0.0", "1.0.0", {{"2.0.0", "base", "1.0.0"}}),
         {"https://store.test/windows/2.0.0.base.zip"}},
        {"type Base gives kind patch", "1.0.0", catalogue("2.0.0", "1.0.0", {{"2.0.0", "Base", "1.0.0"}}),
         {"https://store.test/windows/2.0.0.patch.zip"}},
        {"type full gives kind patch", "1.0.0", catalogue("2.0.0", "1.0.0", {{"2.0.0", "full", "1.0.0"}}),
         {"https://store.test/windows/2.0.0.patch.zip"}},
        {"version used unescaped", "", catalogue("1 0", "1 0+b", {}), {"https://store.test/windows/1 0+b.base.zip"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urls_of(plan_update(c.installed, c.history, store)), c.urls) << c.label;
    }
}

// An item names the version its step leads to, not the one it starts from: from 1.0.0 the first
// item says 1.1.0. A fresh installation gets currentBase, 1.0.0, and not the latest version.
TEST(UpdatePlan, ItemVersionIsWhatTheArchiveInstalls) {
    const auto plan = plan_update("1.0.0", two_patches, store);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].version, "1.1.0");
    EXPECT_EQ(plan[1].version, "1.2.0");
    // at() throws on an empty plan, so a missing item fails the test instead of reading past the
    // end.
    EXPECT_EQ(plan_update("", two_patches, store).at(0).version, "1.0.0");
}

// Each item carries what its step says of its archive; the base archive of a
// fresh installation what the first "base" entry of currentBase says.
TEST(UpdatePlan, ItemsCarryTheirStepsSizeDigestAndGrowth) {
    const std::string digest(64, 'a');
    // The last three members are size, digest and growth. The three entries cover all of them
    // present, the digest alone missing, and none given.
    VersionEntry base{"1.0.0", "base", "", 100, digest, 1000};
    VersionEntry patch{"1.1.0", "patch", "1.0.0", 10, std::nullopt, 5};
    VersionEntry plain{"1.2.0", "patch", "1.1.0"};
    // The first entry also makes 1.0.0 but is a patch with size 1. A search by version alone would
    // stop there and report 1 instead of 100.
    const VersionHistory history = catalogue("1.2.0", "1.0.0", {{"1.0.0", "patch", "0.9.0", 1, digest, 1}, base, patch, plain});

    const auto fresh = plan_update("", history, store);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].facts.size, 100u) << "not the patch that also makes 1.0.0";
    EXPECT_EQ(fresh[0].facts.sha256, digest);
    EXPECT_EQ(fresh[0].facts.growth, 1000u);

    const auto chain = plan_update("1.0.0", history, store);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].facts.size, 10u);
    EXPECT_FALSE(chain[0].facts.sha256.has_value());
    EXPECT_EQ(chain[0].facts.growth, 5u);
    // These are optionals, so the test is for presence, not value: a size of 0 that was given
    // would fail here too.
    EXPECT_FALSE(chain[1].facts.size || chain[1].facts.sha256 || chain[1].facts.growth);

    // The base archive is planned even when no entry describes it; its facts are then simply
    // absent.
    const auto no_base_entry = plan_update("", catalogue("2.0.0", "2.0.0", {}), store);
    EXPECT_FALSE(no_base_entry.at(0).facts.size.has_value());
}

TEST(UpdatePlan, VersionsThatCannotNameAStagedFile) {
    // Two dots and the empty string pass because the version is not the whole file name: with the
    // suffix they become "...zip" and ".zip". Separators, a colon and a NUL do not pass. The NUL
    // row gives its length, as the string would otherwise end at "1".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.0.0", true}, {"1.0.0-beta+7", true}, {"..", true}, {"", true},
        {"1/0", false},  {"..\\x", false},       {"C:x", false}, {std::string("1\0x", 3), false},
    };
    for (const auto& [version, ok] : cases) EXPECT_EQ(version_can_name_file(version), ok) << version;
    EXPECT_EQ(staged_file_name("1.2.0"), "1.2.0.zip");
}

}  // namespace
}  // namespace orlix::updater
