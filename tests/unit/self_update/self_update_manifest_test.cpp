// Update manifests: which documents are valid, which package is chosen, and
// whether the published version is an update for the running one.

#include <gtest/gtest.h>

#include <array>

#include "self_update/manifest.hpp"
#include "self_update/update_check.hpp"

namespace orlix::self_update {
namespace {

// The order is the order of preference: the key that names the installer kind is tried before the
// general one.
constexpr std::array<std::string_view, 2> windows_keys{"windows-x86_64-nsis", "windows-x86_64"};

// For documents that are meant to be valid. A refusal fails the test with the parser's message and
// yields an empty Manifest, so the caller can go on without touching a missing value.
Manifest manifest(std::string_view text) {
    auto parsed = parse_manifest(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? *parsed : Manifest{};
}

TEST(UpdateManifest, FullDocumentIsRead) {
    const auto parsed = manifest(
        R"({"version":"0.2.0","notes":"Faster start","pub_date":"2026-05-01T12:00:00Z","extra":[1,2],)"
        R"("platforms":{"windows-x86_64":{"url":"https://h/a.exe","signature":"c2ln","size":3}}})");
    EXPECT_EQ(parsed.version_text, "0.2.0");
    EXPECT_EQ(parsed.notes, "Faster start");
    EXPECT_EQ(parsed.pub_date, "2026-05-01T12:00:00Z");
    ASSERT_TRUE(parsed.platforms.has_value());
    ASSERT_EQ(parsed.platforms->size(), 1u);
    EXPECT_EQ(parsed.platforms->front().second.url, "https://h/a.exe");
    // A member that the launcher has no field for does not make the document invalid, and it is
    // kept in the raw JSON.
    EXPECT_EQ(parsed.raw["extra"], Json::array({1, 2}));
}

TEST(UpdateManifest, OptionalMembersMayBeAbsentOrNull) {
    const auto parsed = manifest(R"({"version":"1.0.0","notes":null,"pub_date":null,"url":"https://h/p","signature":"s"})");
    // A null counts as absent, so notes and pub_date have no value instead of an empty text.
    EXPECT_FALSE(parsed.notes.has_value());
    EXPECT_FALSE(parsed.pub_date.has_value());
    // A url and signature at the top level, outside any platforms object, become the universal
    // package.
    ASSERT_TRUE(parsed.universal.has_value());
    EXPECT_EQ(parsed.universal->url, "https://h/p");
    EXPECT_EQ(parsed.universal->signature, "s");
}

TEST(UpdateManifest, InvalidDocumentsAreRefused) {
    // Validation does not depend on the running platform: parse_manifest gets no keys, and a
    // numeric url under linux-x86_64 is enough to refuse the whole document. A repeated version is
    // refused too, since it would leave open whether 1.0.0 or 2.0.0 counts.
    const char* documents[] = {
        "not json",
        "[]",
        R"({"url":"https://h/p","signature":"s"})",                                  // no version
        R"({"version":1,"url":"https://h/p","signature":"s"})",                      // version not a string
        R"({"version":"1.0","url":"https://h/p","signature":"s"})",                  // not semantic
        R"({"version":"1.0.0","pub_date":"2026-05-01","url":"https://h/p","signature":"s"})",  // not RFC 3339
        R"({"version":"1.0.0","pub_date":5,"url":"https://h/p","signature":"s"})",
        R"({"version":"1.0.0","notes":["x"],"url":"https://h/p","signature":"s"})",
        R"({"version":"1.0.0"})",                                                    // no package at all
        R"({"version":"1.0.0","url":"https://h/p"})",                                // no signature
        R"({"version":"1.0.0","signature":"s"})",                                    // no url
        R"({"version":"1.0.0","platforms":[]})",
        R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/p"}}})",
        R"({"version":"1.0.0","platforms":{"windows-x86_64":{"signature":"s"}}})",
        R"({"version":"1.0.0","platforms":{"windows-x86_64":"https://h/p"}})",
        R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":7,"signature":"s"}}})",
        R"({"version":"1.0.0","version":"2.0.0","url":"https://h/p","signature":"s"})",  // repeated member
    };
    for (const char* text : documents) {
        const auto parsed = parse_manifest(text);
        // Fatal, because the next line reads an error that exists only after a refusal.
        ASSERT_FALSE(parsed.ok()) << text;
        // The common prefix is checked and the detail after it is left free, so the wording for a
        // single fault can change without touching this table.
        EXPECT_EQ(parsed.error().rfind("invalid update manifest: ", 0), 0u) << parsed.error();
    }
}

TEST(UpdateManifest, PlatformChoice) {
    struct Case {
        const char* platforms;
        const char* chosen_url;  // nullptr: the check fails
    };
    // In the first row the document lists the plain key first and the nsis package still wins: the
    // caller's key order decides, not the document's. The third row has packages, but none under
    // the two keys, and must fail just like the empty object.
    const Case cases[] = {
        {R"({"windows-x86_64":{"url":"https://h/plain","signature":"s"},"windows-x86_64-nsis":{"url":"https://h/nsis","signature":"s"}})",
         "https://h/nsis"},
        {R"({"windows-x86_64":{"url":"https://h/plain","signature":"s"}})", "https://h/plain"},
        {R"({"linux-x86_64":{"url":"https://h/elf","signature":"s"},"windows-aarch64":{"url":"https://h/arm","signature":"s"}})",
         nullptr},
        {R"({})", nullptr},
    };
    for (const auto& c : cases) {
        // The top-level package is ignored whenever there is a platforms object.
        const auto parsed = manifest(std::string(R"({"version":"1.0.0","url":"https://h/top","signature":"s","platforms":)") +
                                     c.platforms + "}");
        const auto chosen = choose_package(parsed, windows_keys);
        if (!c.chosen_url) {
            ASSERT_FALSE(chosen.ok()) << c.platforms;
            // The message lists the keys that were tried, in the order in which they were tried.
            EXPECT_EQ(chosen.error(), "the update manifest has no package for windows-x86_64-nsis, windows-x86_64");
            continue;
        }
        ASSERT_TRUE(chosen.ok()) << chosen.error();
        EXPECT_EQ(chosen->url, c.chosen_url);
    }
}

TEST(UpdateManifest, WithoutPlatformsTheTopLevelPackageServesEveryPlatform) {
    // The document names no platform at all, so the keys have nothing to match and the universal
    // package is returned for them.
    const auto parsed = manifest(R"({"version":"1.0.0","url":"https://h/top","signature":"s"})");
    const auto chosen = choose_package(parsed, windows_keys);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->url, "https://h/top");
}

TEST(UpdateDecision, OnlyAStrictlyNewerVersionIsAnUpdate) {
    struct Case {
        const char* published;
        const char* running;
        bool update;
    };
    // Numbers are compared as numbers, so 0.1.10 is above 0.1.9. The last row makes build metadata
    // count: 0.1.9+build.2 is an update for a plain 0.1.9, although precedence in Semantic
    // Versioning leaves metadata out.
    const Case cases[] = {
        {"0.1.9", "0.1.9", false},
        {"0.2.0-beta.1", "0.2.0", false},  // a pre-release ranks below its release
        {"0.2.0-beta.1", "0.1.9", true},
        {"0.2.0", "0.2.0-beta.1", true},
        {"0.1.8", "0.1.9", false},
        {"0.1.10", "0.1.9", true},
        {"0.1.9+build.2", "0.1.9", true},
    };
    for (const auto& c : cases) {
        auto parsed = manifest(std::string(R"({"version":")") + c.published +
                               R"(","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"s"}}})");
        // The answer has two layers. The outer result says whether the decision could be made at
        // all, and the optional inside it is empty when there is no update.
        const auto decision = decide_update(parsed, c.running, windows_keys);
        ASSERT_TRUE(decision.ok()) << decision.error();
        EXPECT_EQ(decision->has_value(), c.update) << c.published << " against " << c.running;
        if (decision->has_value()) {
            // The offer carries the running version as well as the chosen package, so whoever
            // shows it needs no second source.
            EXPECT_EQ((*decision)->current_version, c.running);
            EXPECT_EQ((*decision)->package.url, "https://h/p");
        }
    }
}

TEST(UpdateDecision, AnEqualVersionIsNoUpdateEvenWithoutAPackageForThisPlatform) {
    auto parsed = manifest(R"({"version":"0.1.9","platforms":{}})");
    // The versions are compared before a package is looked for. With the order turned round, a
    // launcher that is up to date would report an error because the platforms object is empty.
    const auto decision = decide_update(parsed, "0.1.9", windows_keys);
    ASSERT_TRUE(decision.ok());
    EXPECT_FALSE(decision->has_value());
    // The same empty platforms object becomes an error once the version is newer, because now a
    // package is needed.
    const auto newer = decide_update(manifest(R"({"version":"0.2.0","platforms":{}})"), "0.1.9", windows_keys);
    EXPECT_FALSE(newer.ok());
}

TEST(UpdateDecision, TheHandleCarriesWhatTheFrontEndReads) {
    // Written without blanks, because the expected output below contains this text unchanged as
    // rawJson. Its members must also come back in the order used here.
    const char* text = R"({"version":"0.2.0","notes":"n","pub_date":"2026-05-01T12:00:00Z","url":"https://h/p","signature":"s"})";
    auto decision = decide_update(manifest(text), "0.1.9", windows_keys);
    ASSERT_TRUE(decision.ok() && decision->has_value());
    // The number passed in comes out as rid. The manifest's pub_date and notes appear under the
    // names date and body, and the version fields keep the order given here, since the comparison
    // is on the whole text.
    EXPECT_EQ(to_compact_json(describe_offer(**decision, 7)),
              std::string(R"({"rid":7,"currentVersion":"0.1.9","version":"0.2.0","date":"2026-05-01T12:00:00Z","body":"n","rawJson":)") +
                  text + "}");

    // The same variable is reused for a manifest with neither notes nor pub_date.
    decision = decide_update(manifest(R"({"version":"0.2.0","url":"https://h/p","signature":"s"})"), "0.1.9", windows_keys);
    ASSERT_TRUE(decision.ok() && decision->has_value());
    const auto handle = describe_offer(**decision, 8);
    // Missing details are given as JSON null, so a reader can tell them from an empty text.
    EXPECT_TRUE(handle["date"].is_null());
    EXPECT_TRUE(handle["body"].is_null());
}

}  // namespace
}  // namespace orlix::self_update
