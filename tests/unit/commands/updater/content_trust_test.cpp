// What the launcher trusts of a content store: which URLs a build without a
// key may reach, which catalogue counts as older than the one seen, when a
// catalogue has expired, and which key applies.

#include "commands/updater/content_trust.hpp"

#include <gtest/gtest.h>

#include "base/rfc3339.hpp"

namespace orlix::updater {
namespace {

using namespace std::chrono;

TEST(ContentTrust, OnlyLoopbackHostsCountAsThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://127.0.0.1:8444", true},
        {"https://127.0.0.1", true},
        {"https://localhost:8444/store", true},
        {"https://LOCALHOST", true},
        {"https://[::1]:8444", true},
        {"http://127.0.0.1:8444", true},
        {"https://content.invalid", false},
        {"https://127.0.0.1.content.invalid", false},
        {"https://localhost.content.invalid", false},
        {"https://127.0.0.1@content.invalid", false},
        {"https://127.0.0.1:8444@content.invalid/x", false},
        {"https://user:localhost@content.invalid", false},
        {"https://content.invalid/127.0.0.1", false},
        {"https://content.invalid?localhost", false},
        {"https://content.invalid#@127.0.0.1", false},
        {"https://[::2]", false},
        {"https://[::ffff:10.0.0.1]", false},
        {"https://10.0.0.1", false},
        {"https://0.0.0.0", false},
        {"127.0.0.1", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& [url, local] : cases) EXPECT_EQ(is_on_this_machine(url), local) << url;
}

TEST(ContentTrust, TheNoKeyTextNamesTheUrl) {
    EXPECT_EQ(no_content_key_text("https://content.invalid"),
              "This launcher has no key to check the content store at https://content.invalid.");
}

TEST(ContentTrust, AnEnvironmentKeyOnlyStandsInForNone) {
    EXPECT_EQ(choose_content_key("", std::nullopt), "");
    EXPECT_EQ(choose_content_key("", std::string("env")), "env");
    EXPECT_EQ(choose_content_key("built", std::string("env")), "built");
    EXPECT_EQ(choose_content_key("built", std::string("")), "built") << "an empty variable removes nothing";
    EXPECT_EQ(choose_content_key("built", std::nullopt), "built");
}

TEST(ContentTrust, OlderOrRewrittenCatalogues) {
    const SeenCatalogue seen{42, std::string(64, 'a')};
    struct Case {
        const char* name;
        SeenCatalogue offered;
        std::optional<SeenCatalogue> seen;
        const char* text;  // nullptr: accepted
    };
    const Case cases[] = {
        {"nothing seen yet", {3, "x"}, std::nullopt, nullptr},
        {"newer", {43, "b"}, seen, nullptr},
        {"the same again", seen, seen, nullptr},
        {"older",
         {41, std::string(64, 'a')},
         seen,
         "The content store offers an older catalogue (revision 41) than this launcher has seen (revision 42)."},
        {"same revision, other bytes",
         {42, std::string(64, 'b')},
         seen,
         "The content store offers an older catalogue (revision 42) than this launcher has seen (revision 42)."},
        {"no revision after one", {0, "c"}, seen,
         "The content store offers an older catalogue (revision 0) than this launcher has seen (revision 42)."},
    };
    for (const auto& c : cases) {
        const auto older = older_than_seen(c.offered, c.seen);
        if (c.text == nullptr) {
            EXPECT_FALSE(older.has_value()) << c.name;
        } else {
            ASSERT_TRUE(older.has_value()) << c.name;
            EXPECT_EQ(*older, c.text) << c.name;
        }
    }
}

TEST(ContentTrust, ExpiryIsJudgedToTheSecondAndNamedToTheMinuteInUtc) {
    const auto expires = parse_rfc3339_date_time("2027-02-01T09:05:59+02:00");
    ASSERT_TRUE(expires.has_value());
    EXPECT_FALSE(expired_at(expires, *expires).has_value()) << "not before its moment";
    EXPECT_FALSE(expired_at(std::nullopt, system_clock::now()).has_value()) << "no expiry";
    const auto after = expired_at(expires, *expires + seconds(1));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, "The content store's catalogue expired on 2027-02-01 07:05 UTC.");
    EXPECT_TRUE(expired_at(expires, *expires + milliseconds(1)).has_value()) << "a moment after it";
}

// Expiry years the format allows lie far outside what a nanosecond clock
// holds (1678 to 2262); they are judged all the same.
TEST(ContentTrust, ExpiryInAnyYearOfTheFormat) {
    const auto far = parse_rfc3339_date_time("9999-12-31T23:59:59Z");
    ASSERT_TRUE(far.has_value());
    EXPECT_FALSE(expired_at(far, system_clock::now()).has_value());
    const auto early = parse_rfc3339_date_time("0001-01-01T00:00:00Z");
    ASSERT_TRUE(early.has_value());
    const auto text = expired_at(early, system_clock::now());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "The content store's catalogue expired on 0001-01-01 00:00 UTC.");
}

TEST(Rfc3339, MomentsInUtc) {
    struct Case {
        const char* text;
        std::int64_t seconds;  // since 1970-01-01T00:00:00Z
        const char* minute;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0, "1970-01-01 00:00"},
        {"2027-02-01T00:00:00Z", 1801440000, "2027-02-01 00:00"},
        {"2027-02-01t00:00:00.999z", 1801440000, "2027-02-01 00:00"},
        {"2027-02-01T01:00:00+01:00", 1801440000, "2027-02-01 00:00"},
        {"2027-01-31T23:30:00-00:30", 1801440000, "2027-02-01 00:00"},
        {"2024-02-29T12:34:56Z", 1709210096, "2024-02-29 12:34"},
        {"2016-12-31T23:59:60Z", 1483228799, "2016-12-31 23:59"},
    };
    for (const auto& c : cases) {
        const auto moment = parse_rfc3339_date_time(c.text);
        ASSERT_TRUE(moment.has_value()) << c.text;
        EXPECT_EQ(moment->time_since_epoch().count(), c.seconds) << c.text;
        EXPECT_EQ(format_utc_minute(*moment), c.minute) << c.text;
    }
    for (const char* text : {"2027-02-30T00:00:00Z", "2027-02-01 00:00:00Z", "2027-02-01T00:00:00", "2027-02-01"}) {
        EXPECT_FALSE(parse_rfc3339_date_time(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace orlix::updater
