// Version precedence of update manifests, and the RFC 3339 dates they carry.

#include <gtest/gtest.h>

#include "base/rfc3339.hpp"
#include "self_update/semver.hpp"

namespace orlix::self_update {
namespace {

// Turns version strings into parsed values and checks their order, their parts and the texts that
// must be refused, then runs a table of date-times through a yes-or-no check. The ordering and
// part tests share one helper, which records a failure for text that does not parse and hands back
// a default version, so the test carries on. The refusal test calls the parser directly, because
// there a failed parse is the wanted result.
SemanticVersion version(std::string_view text) {
    auto parsed = parse_semantic_version(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : SemanticVersion{};
}

// Numeric identifiers compare as numbers (2 before 11) and rank below words, and a pre-release
// ranks below its release. Build metadata counts as well, where standard SemVer precedence ignores
// it: 0.2.0 < 0.2.0+1 < 0.2.0+1.a < 0.2.0+2. The last major is 2^64 - 1.
TEST(SemanticVersion, PrecedenceInAscendingOrder) {
    // Each version ranks strictly below the next.
    const char* ascending[] = {
        "0.1.9",           "0.1.10",          "0.2.0-0",       "0.2.0-2",     "0.2.0-11",    "0.2.0-alpha",
        "0.2.0-alpha.1",   "0.2.0-alpha.beta", "0.2.0-beta",   "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1",
        "0.2.0",           "0.2.0+1",         "0.2.0+1.a",    "0.2.0+2",     "0.2.0+a",     "0.2.1",
        "0.10.0",          "1.0.0",           "18446744073709551615.0.0",
    };
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = version(ascending[i]);
        const auto higher = version(ascending[i + 1]);
        EXPECT_TRUE(compare_precedence(lower, higher) < 0) << ascending[i] << " < " << ascending[i + 1];
        // The swapped call must give the opposite sign, so a comparison that answers "less" for
        // both orders fails here.
        EXPECT_TRUE(compare_precedence(higher, lower) > 0) << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemanticVersion, EqualVersionsAreEqual) {
    for (const char* text : {"0.1.9", "1.2.3-beta.1", "1.2.3-beta.1+build.5"}) {
        EXPECT_TRUE(compare_precedence(version(text), version(text)) == 0) << text;
    }
}

TEST(SemanticVersion, PartsAreRead) {
    const auto parsed = version("1.22.333-rc.1+exp.sha.5114f85");
    EXPECT_EQ(parsed.major, 1u);
    EXPECT_EQ(parsed.minor, 22u);
    EXPECT_EQ(parsed.patch, 333u);
    EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(parsed.build, (std::vector<std::string>{"exp", "sha", "5114f85"}));
    EXPECT_EQ(version("1.0.0+001").build, std::vector<std::string>{"001"});  // leading zeros allowed in build
}

TEST(SemanticVersion, MalformedTextIsRefused) {
    // 18446744073709551616 is 2^64, one more than the largest major accepted above. "1.2.3-01" is
    // refused although "1.0.0+001" parses: numeric pre-release identifiers may not have leading
    // zeros, build identifiers may.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.03",
                             "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", "1.2.3-é",
                             "-1.2.3", "1.2.-3", "18446744073709551616.0.0", "1.2.3+b+c"}) {
        const auto parsed = parse_semantic_version(text);
        ASSERT_FALSE(parsed.ok()) << '"' << text << '"';
        EXPECT_EQ(parsed.error(), "invalid semantic version: " + std::string(text));
    }
}

TEST(Rfc3339, DateTimes) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Second 60 is accepted at whatever UTC time it falls: 23:59:60-00:30 is 00:29:60 in UTC, not
    // the end of a UTC day. 1900 and 2000 both divide by 100, but only 2000 divides by 400, so
    // only it has a 29 February.
    const Case cases[] = {
        {"2026-05-01T12:00:00Z", true},
        {"2026-05-01t12:00:00z", true},
        {"2026-05-01T12:00:00.123456+02:00", true},
        {"2026-05-01T23:59:60-00:30", true},
        {"2024-02-29T00:00:00Z", true},  // leap year
        {"2000-02-29T00:00:00Z", true},
        {"1900-02-29T00:00:00Z", false},  // not a leap year
        {"2026-02-29T00:00:00Z", false},
        {"2026-04-31T00:00:00Z", false},
        {"2026-13-01T00:00:00Z", false},
        {"2026-00-01T00:00:00Z", false},
        {"2026-05-00T00:00:00Z", false},
        {"2026-05-01T24:00:00Z", false},
        {"2026-05-01T12:60:00Z", false},
        {"2026-05-01T12:00:61Z", false},
        {"2026-05-01T12:00:00", false},  // no offset
        {"2026-05-01T12:00Z", false},    // no seconds
        {"2026-05-01 12:00:00Z", false},
        {"2026-05-01", false},
        {"2026-05-01T12:00:00.Z", false},
        {"2026-05-01T12:00:00+0200", false},
        {"2026-05-01T12:00:00+24:00", false},
        {"2026-05-01T12:00:00Z ", false},
        {"26-05-01T12:00:00Z", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_rfc3339_date_time(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace orlix::self_update
