// Revision, expiry and the checking members of the catalogues the publishing
// tool writes, and the growth it computes from file lists. Pure logic.

#include <gtest/gtest.h>

#include <map>

#include "tools/publish/options.hpp"
#include "tools/publish/rules/catalogue_members.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/rules/step_growth.hpp"
#include "tools/publish/signing/signed_catalogue.hpp"

namespace orlix::publish {
namespace {

// Checks the publishing rules that turn a store's present catalogue into the next one, with fixed
// times and literal JSON so that no clock or store is involved. next_stamp works out a revision
// and expiry, stamped writes them into the document, and same_offer compares two documents without
// them. with_members then adds archive sizes, hashes, growth and file lists, the growth being what
// step_growth computes from two file lists. The last tests cover the refusal to write a signed
// store unsigned and the command-line options that steer expiry and signing.
Clock::time_point at(const char* text) { return parse_utc_text(text).value(); }

// Member order survives parsing, and the tests below that compare dump() texts rest on that.
Json doc(const char* text) { return Json::parse(text); }

TEST(PublishCatalogueStamp, RevisionAndExpiryOfTheNextCatalogue) {
    struct Case {
        const char* what;
        // No value stands for a store without a catalogue; next_stamp gets a null pointer for it.
        std::optional<Json> replaced;
        std::optional<unsigned> expires_in;
        // In the cases that expect a failure this is a filler 0 and is not compared.
        std::uint64_t revision;
        std::optional<std::string> expires;
        // Empty means that next_stamp must succeed.
        std::string failure;
    };
    const char* now = "2027-01-04T06:00:00Z";
    // A missing revision counts as none so far and gives 1, but a written 0 is refused. Days are
    // added to now, not to the old expiry: 2027-01-04 06:00 plus 30 days is 2027-02-03 06:00.
    // Given --expires-in, the old expiry need not even be readable, as with 17. The last exact
    // revision is 2^53 - 1; one more would leave the range in which a double holds each whole
    // number exactly.
    const Case cases[] = {
        {"a store's first catalogue", std::nullopt, std::nullopt, 1, std::nullopt, ""},
        {"a first catalogue with an expiry", std::nullopt, 30, 1, "2027-02-03T06:00:00Z", ""},
        {"a catalogue from before revisions", doc(R"({"latestVersion":"1"})"), std::nullopt, 1, std::nullopt, ""},
        {"one above the replaced", doc(R"({"revision":41})"), std::nullopt, 42, std::nullopt, ""},
        {"an expiry is kept", doc(R"({"revision":2,"expires":"2027-01-10T00:00:00Z"})"), std::nullopt, 3,
         "2027-01-10T00:00:00Z", ""},
        {"--expires-in renews it", doc(R"({"revision":2,"expires":"2027-01-10T00:00:00Z"})"), 1, 3,
         "2027-01-05T06:00:00Z", ""},
        {"--expires-in renews a passed one", doc(R"({"revision":2,"expires":"2026-12-01T00:00:00Z"})"), 7, 3,
         "2027-01-11T06:00:00Z", ""},
        {"a passed expiry is not kept", doc(R"({"revision":2,"expires":"2026-12-01T08:30:59Z"})"), std::nullopt, 0,
         std::nullopt, "The store's catalogue expired on 2026-12-01 08:30 UTC, and launchers refuse it; give --expires-in DAYS."},
        {"an expiry of this very second has passed", doc(R"({"expires":"2027-01-04T06:00:00Z"})"), std::nullopt, 0,
         std::nullopt, "The store's catalogue expired on 2027-01-04 06:00 UTC, and launchers refuse it; give --expires-in DAYS."},
        {"an unreadable expiry is not kept", doc(R"({"expires":"next week"})"), std::nullopt, 0, std::nullopt,
         "The store's catalogue's expiry \"next week\" is not a UTC time (YYYY-MM-DDTHH:MM:SSZ); give --expires-in DAYS."},
        {"an unreadable expiry is replaced", doc(R"({"expires":17})"), 2, 1, "2027-01-06T06:00:00Z", ""},
        {"revision zero", doc(R"({"revision":0})"), std::nullopt, 0, std::nullopt,
         "The store's catalogue has the revision 0, not a whole number of at least 1; fix it first."},
        {"a negative revision", doc(R"({"revision":-4})"), std::nullopt, 0, std::nullopt,
         "The store's catalogue has the revision -4, not a whole number of at least 1; fix it first."},
        {"a fractional revision", doc(R"({"revision":4.5})"), std::nullopt, 0, std::nullopt,
         "The store's catalogue has the revision 4.5, not a whole number of at least 1; fix it first."},
        {"a revision as text", doc(R"({"revision":"4"})"), std::nullopt, 0, std::nullopt,
         "The store's catalogue has the revision \"4\", not a whole number of at least 1; fix it first."},
        {"the last exact revision", doc(R"({"revision":9007199254740991})"), std::nullopt, 0, std::nullopt,
         "The store's catalogue has reached the highest revision."},
    };
    for (const Case& c : cases) {
        // The input points into the case itself, so the case must outlive the call.
        StampInput input{c.replaced ? &*c.replaced : nullptr, c.expires_in, at(now)};
        const auto stamp = next_stamp(input);
        if (!c.failure.empty()) {
            // ASSERT leaves the test here if the stamp succeeded, before error() is asked of a
            // result that has none.
            ASSERT_FALSE(stamp.ok()) << c.what;
            EXPECT_EQ(stamp.error(), c.failure) << c.what;
            continue;
        }
        ASSERT_TRUE(stamp.ok()) << c.what << ": " << stamp.error();
        EXPECT_EQ(stamp->revision, c.revision) << c.what;
        // Both sides are optionals, so a case without an expiry also fails if one turns up.
        EXPECT_EQ(stamp->expires, c.expires) << c.what;
    }
}

TEST(PublishCatalogueStamp, MembersSitAfterCurrentBaseAndOthersKeepTheirPlace) {
    // The old revision stands behind versions and the old expiry before it, so the test shows both
    // being taken from their old places and set down together after currentBase.
    const Json before = doc(R"({"latestVersion":"1.1","currentBase":"1.0","expires":"2027-01-01T00:00:00Z",)"
                            R"("versions":[],"revision":4,"custom":true})");
    EXPECT_EQ(stamped(before, {5, "2027-02-01T00:00:00Z"}).dump(),
              R"({"latestVersion":"1.1","currentBase":"1.0","revision":5,"expires":"2027-02-01T00:00:00Z",)"
              R"("versions":[],"custom":true})");
    // A stamp without an expiry removes the one in the document. Keeping an old expiry is
    // next_stamp's work, which has to pass it on in the stamp.
    EXPECT_EQ(stamped(before, {5, std::nullopt}).dump(),
              R"({"latestVersion":"1.1","currentBase":"1.0","revision":5,"versions":[],"custom":true})");
    // Without a currentBase to follow, the revision goes to the front.
    EXPECT_EQ(stamped(doc(R"({"versions":[]})"), {1, std::nullopt}).dump(), R"({"revision":1,"versions":[]})");
}

TEST(PublishCatalogueStamp, TheSameOfferIgnoresRevisionExpiryAndMemberOrder) {
    const Json live = doc(R"({"latestVersion":"1.1","currentBase":"1.0","revision":9,"expires":"2027-01-01T00:00:00Z","versions":[]})");
    // The revisions differ, 9 against 2, and just one side has an expiry.
    EXPECT_TRUE(same_offer(live, doc(R"({"latestVersion":"1.1","currentBase":"1.0","revision":2,"versions":[]})")));
    // This side has neither revision nor expiry, and its members run the other way round.
    EXPECT_TRUE(same_offer(live, doc(R"({"versions":[],"currentBase":"1.0","latestVersion":"1.1"})")));
    EXPECT_FALSE(same_offer(live, doc(R"({"latestVersion":"1.2","currentBase":"1.0","revision":9,"versions":[]})")));
    // An added member makes another offer even when its list is empty.
    EXPECT_FALSE(same_offer(live, doc(R"({"latestVersion":"1.1","currentBase":"1.0","versions":[],"withdrawn":[]})")));
}

TEST(PublishCatalogueStamp, UtcTextsAreReadOnlyInTheirOneForm) {
    // 2024 is a leap year, so 29 February must come back unchanged.
    EXPECT_EQ(utc_text(at("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");
    // A fraction of a second is accepted when read and dropped when written.
    EXPECT_EQ(utc_text(at("2027-01-04T06:00:00.75Z")), "2027-01-04T06:00:00Z");
    // The minute is cut, not rounded: 59 seconds past 06:07 is still 06:07.
    EXPECT_EQ(minute_text(at("2027-01-04T06:07:59Z")), "2027-01-04 06:07");
    // In order: a 29 February in a common year, hour 24, an offset in place of Z, a space in place
    // of T, no Z, a point without digits, a month of one digit, text after the Z, and nothing at
    // all.
    for (const char* text : {"2027-02-29T00:00:00Z", "2027-01-04T24:00:00Z", "2027-01-04T06:00:00+01:00",
                             "2027-01-04 06:00:00Z", "2027-01-04T06:00:00", "2027-01-04T06:00:00.Z", "2027-1-04T06:00:00Z",
                             "2027-01-04T06:00:00Zx", ""}) {
        EXPECT_FALSE(parse_utc_text(text)) << text;
    }
}

// The records share one made-up digest, so files differ by path and size alone.
FileList files(std::initializer_list<std::pair<const char*, std::uint64_t>> records) {
    FileList list;
    for (const auto& [path, size] : records) list.push_back({path, size, std::string(64, 'a')});
    return list;
}

TEST(PublishStepGrowth, NewFilesAndFilesThatGrowCountShrinkingOnesGiveNothingBack) {
    // manifest.txt: one line per path, "\n" ends.
    const FileList v1 = files({{"Orlix.exe", 100}, {"a.pak", 50}, {"gone.pak", 70}});
    // Against v1, Orlix.exe shrinks by 10, a.pak grows by 30, b/new.pak is new with 5, and
    // gone.pak with its 70 is gone.
    const FileList v2 = files({{"Orlix.exe", 90}, {"a.pak", 80}, {"b/new.pak", 5}});
    // The manifest is a file in the install too, so its size counts: 10 + 6 + 9 = 25 bytes here
    // and 10 + 6 + 10 = 26 for v2.
    const std::uint64_t manifest_v1 = std::string("Orlix.exe\na.pak\ngone.pak\n").size();
    const std::uint64_t manifest_v2 = std::string("Orlix.exe\na.pak\nb/new.pak\n").size();
    struct Case {
        const char* what;
        // Null means a base, which has nothing before it.
        const FileList* before;
        // The last case binds this reference to a temporary list. Brace initialization of the
        // array keeps that list alive as long as the array; a Case filled in any other way would
        // need a named list.
        const FileList& after;
        std::uint64_t growth;
    };
    // The base comes to 220 + 25 = 245 and the patch to 30 + 5 + 1 = 36, with no credit for the 10
    // and 70 bytes that went away. In the last case the manifest shrinks as well, from 25 to 10
    // bytes, and the growth stops at 0 instead of going negative.
    const Case cases[] = {
        {"a base counts everything", nullptr, v1, 220 + manifest_v1},
        {"a patch: a.pak grows by 30, b/new.pak is new", &v1, v2, 30 + 5 + (manifest_v2 - manifest_v1)},
        {"the same files add nothing", &v1, v1, 0},
        {"a patch that only removes adds nothing", &v1, files({{"Orlix.exe", 100}}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(step_growth(c.before, c.after), c.growth) << c.what;
}

TEST(PublishCatalogueMembers, FactsLandOnTheirStepsAndFileListsAfterVersions) {
    // Two steps lead to 1.1, from 1.0 and from 0.9. They share one patch archive but not their
    // growth, which depends on where the player starts.
    const Json catalogue = doc(R"({"latestVersion":"1.1","currentBase":"1.0","versions":[)"
                               R"({"version":"1.0","type":"base"},)"
                               R"({"version":"1.1","previousVersion":"1.0","type":"patch"},)"
                               R"({"version":"1.1","previousVersion":"0.9","type":"patch"}],"withdrawn":[]})");
    CatalogueFacts facts;
    // Archives are keyed by their name in the store, which follows from a step's version and type
    // and not from its previous version.
    facts.archives["windows/1.0.base.zip"] = {1000, std::string(64, 'b')};
    facts.archives["windows/1.1.patch.zip"] = {200, std::string(64, 'c')};
    // Growth is keyed by version and previous version; a base without a previous version has ""
    // there.
    facts.growth[{"1.0", ""}] = 3000;
    facts.growth[{"1.1", "1.0"}] = 40;
    facts.file_lists["1.1"] = {77, std::string(64, 'd')};
    const Json out = with_members(catalogue, facts);
    const std::string b(64, 'b'), c(64, 'c'), d(64, 'd');
    // The step from 0.9 gets the shared archive's size and hash but no growth member, because no
    // fact was given for it. A missing fact leaves its member out rather than writing a 0.
    EXPECT_EQ(out.dump(),
              R"({"latestVersion":"1.1","currentBase":"1.0","versions":[)"
              R"({"version":"1.0","type":"base","size":1000,"sha256":")" + b + R"(","growth":3000},)"
              R"({"version":"1.1","previousVersion":"1.0","type":"patch","size":200,"sha256":")" + c + R"(","growth":40},)"
              R"({"version":"1.1","previousVersion":"0.9","type":"patch","size":200,"sha256":")" + c + R"("}],)"
              R"("fileLists":{"1.1":{"size":77,"sha256":")" + d + R"("}},"withdrawn":[]})");

    // A later write adds its version's list to those already there.
    CatalogueFacts later;
    // These facts hold nothing on archives or growth, so the members written the first time must
    // come through untouched, such as the 3000 of the base.
    later.file_lists["1.2"] = {80, std::string(64, 'e')};
    const Json again = with_members(out, later);
    EXPECT_EQ(again["fileLists"].size(), 2u);
    EXPECT_EQ(again["fileLists"]["1.1"]["size"], 77);
    EXPECT_EQ(again["versions"][0]["growth"], 3000);
}

TEST(PublishUnsignedRefusal, ASignedStoreIsWrittenUnsignedOnlyOnRequest) {
    struct Case {
        bool was_signed;
        bool key;
        UnsignedRequest request;
        bool refused;
    };
    // Of these six, one is refused: a signed store, no key, and no request to write unsigned. A
    // key or the request is enough to lift the refusal.
    const Case cases[] = {
        {false, false, UnsignedRequest::No, false},  // a store that never was signed
        {false, true, UnsignedRequest::No, false},   // its first signature
        {true, true, UnsignedRequest::No, false},
        {true, false, UnsignedRequest::No, true},
        {true, false, UnsignedRequest::Yes, false},  // on purpose; the summary says so
        {false, false, UnsignedRequest::Yes, false},
    };
    for (const Case& c : cases) {
        CatalogueSigning signing;
        // An empty key will do, since the refusal turns on whether a key is set.
        if (c.key) signing.key = std::make_shared<const SigningKey>();
        signing.unsigned_request = c.request;
        const auto refusal = unsigned_refusal(c.was_signed, signing, "/srv/store");
        // The label prints the three inputs as digits, so 100 is the refused case.
        EXPECT_EQ(refusal.has_value(), c.refused) << c.was_signed << c.key << (c.request == UnsignedRequest::Yes);
        if (refusal) {
            EXPECT_EQ(*refusal, "/srv/store is signed, and no signing key is set: launchers that check would refuse an "
                                "unsigned catalogue. Set ORLIX_PUBLISH_SIGNING_KEY to the studio's key file, or give "
                                "--unsigned to write it unsigned all the same.");
        }
    }
}

TEST(PublishOptions, ExpiryAndUnsignedGoWithTheCommandsThatWriteCatalogues) {
    std::map<std::string, std::string> env;
    // The lambda holds env by reference, so filling env further down changes what later calls
    // find. During the table env is empty and the arguments stand alone.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    struct Case {
        std::vector<std::string> arguments;
        std::optional<unsigned> expires_in;
        bool unsigned_write;
        std::string failure;
    };
    // Both spellings are covered, "--expires-in 7" and "--expires-in=3650". The limits themselves,
    // 1 and 3650, are accepted, and their neighbours 0 and 3651 are refused with the given text
    // quoted back. A command that does not take an option refuses it on the command line instead
    // of ignoring it.
    const Case cases[] = {
        {{"resign", "--store", "s", "--expires-in", "7"}, 7, false, ""},
        {{"resign", "--store", "s", "--channel", "beta", "--expires-in=3650", "--unsigned"}, 3650, true, ""},
        {{"push", "--store", "s", "--build", "b", "--version", "1", "--expires-in", "30"}, 30, false, ""},
        {{"promote", "--store", "s", "--channel", "beta", "--unsigned"}, std::nullopt, true, ""},
        {{"withdraw", "1", "--store", "s", "--expires-in", "1"}, 1, false, ""},
        {{"revert", "--store", "s", "--to", "1", "--as", "2", "--unsigned"}, std::nullopt, true, ""},
        {{"resign", "--store", "s"}, std::nullopt, false, "resign needs --expires-in (or ORLIX_PUBLISH_EXPIRES_IN)"},
        {{"resign", "--store", "s", "--expires-in", "0"}, std::nullopt, false,
         "--expires-in takes a whole number of days from 1 to 3650, not \"0\""},
        {{"resign", "--store", "s", "--expires-in", "3651"}, std::nullopt, false,
         "--expires-in takes a whole number of days from 1 to 3650, not \"3651\""},
        {{"resign", "--store", "s", "--expires-in", "a week"}, std::nullopt, false,
         "--expires-in takes a whole number of days from 1 to 3650, not \"a week\""},
        {{"plan", "--store", "s", "--build", "b", "--version", "1", "--expires-in", "7"}, std::nullopt, false,
         "plan does not take --expires-in"},
        {{"status", "--store", "s", "--unsigned"}, std::nullopt, false, "status does not take --unsigned"},
        {{"upload", "--store", "s", "f", "--last", "l", "--unsigned"}, std::nullopt, false, "upload does not take --unsigned"},
        {{"resign", "--store", "https://example.invalid", "--expires-in", "7"}, std::nullopt, false,
         "resign needs a directory or s3:// store; an https:// store is for verify and status"},
    };
    for (const Case& c : cases) {
        const auto options = parse_options(c.arguments, lookup);
        if (!c.failure.empty()) {
            // Leaves the test if parsing succeeded, since error() below needs a failed result.
            ASSERT_FALSE(options.ok()) << c.arguments[0];
            EXPECT_EQ(options.error(), c.failure);
            continue;
        }
        ASSERT_TRUE(options.ok()) << options.error();
        EXPECT_EQ(options->expires_in_days, c.expires_in) << c.arguments[0];
        EXPECT_EQ(options->unsigned_write, c.unsigned_write) << c.arguments[0];
    }
    // From the environment, as every option; a daily job sets them once.
    env = {{"ORLIX_PUBLISH_STORE", "s"}, {"ORLIX_PUBLISH_EXPIRES_IN", "5"}, {"ORLIX_PUBLISH_UNSIGNED", "1"}};
    // No arguments beyond the command: the store and the expiry that resign cannot do without both
    // come from env.
    const auto resign = parse_options({"resign"}, lookup);
    ASSERT_TRUE(resign.ok()) << resign.error();
    EXPECT_EQ(resign->command, Command::Resign);
    EXPECT_EQ(resign->expires_in_days, 5u);
    EXPECT_TRUE(resign->unsigned_write);
    // Commands that write no catalogue ignore them from the environment.
    EXPECT_TRUE(parse_options({"status"}, lookup).ok());
}

}  // namespace
}  // namespace orlix::publish
