// The commands that write catalogues, on a directory store, with the
// development content key: what each catalogue carries, the refusal to write
// a signed store unsigned, the expiry kept and renewed, promote's revision,
// and what status and verify make of a store's signatures. Debian's minisign
// checks the signatures.

#include <gtest/gtest.h>

#include "base/sha256.hpp"
#include "support/minisign_tool.hpp"
#include "support/publish_fixture.hpp"
#include "tools/publish/commands/promote.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/resign.hpp"
#include "tools/publish/commands/status.hpp"
#include "tools/publish/commands/verify.hpp"
#include "tools/publish/commands/withdraw.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/rules/file_list.hpp"
#include "tools/publish/rules/step_growth.hpp"
#include "tools/publish/signing/catalogue_signature.hpp"
#include "tools/publish/stores/channel_store.hpp"

namespace orlix::publish {
namespace {

using namespace fixture_names;

// Pushes small builds into a store on disk, then reads back the catalogue, the signature files and
// the reported steps and checks them against each other. signing_with turns a key choice, an
// expiry and a fixed time into the signing settings a command takes, and SignedStore carries a
// tree through run_push into either the live store or its beta channel. A test builds up its state
// by successive pushes, so the revisions it expects depend on the order of the calls before them.
// Most refusals are checked by comparing the whole store before and after.
const fs::path signing_dir = fs::path(ORLIX_FIXTURES_DIR) / ".." / ".." / "tools" / "signing";

// From v1 to v2 the exe and a.pak change, b.pak goes and c.pak comes; from v2 to v3 c.pak stays as
// it is. Each push in the usual order therefore has something to put into its patch.
const Tree v1 = {{"Orlix.exe", "exe 1"}, {"data/a.pak", "a 1"}, {"data/b.pak", "b 1"}};
const Tree v2 = {{"Orlix.exe", "exe 2"}, {"data/a.pak", "a 1 grown"}, {"data/c.pak", "c 2"}};
const Tree v3 = {{"Orlix.exe", "exe 3"}, {"data/a.pak", "a 3"}, {"data/c.pak", "c 2"}};

// A fixed time instead of the system clock, so that expiries come out as exact texts: 30 days from
// here is 2027-02-03T06:00:00Z.
const Clock::time_point now = parse_utc_text("2027-01-04T06:00:00Z").value();

// Answers load_signing's questions about settings from a lambda, so the environment of the test
// run plays no part. With `key` the secret key file is named; without it only the public key is
// given, which leaves settings that can check signatures but not make them.
CatalogueSigning signing_with(std::optional<unsigned> expires_in = std::nullopt, bool key = true,
                              UnsignedRequest request = UnsignedRequest::No) {
    const std::string key_file = (signing_dir / "dev-content-key.secret").string();
    auto loaded = load_signing(
        [&](const char* name) -> std::optional<std::string> {
            if (key && std::string(name) == "ORLIX_PUBLISH_SIGNING_KEY") return key_file;
            if (!key && std::string(name) == "ORLIX_CONTENT_PUBKEY") {
                // The public key is handed over as the base64 of the whole key file, while the
                // secret key above is handed over as a path.
                return test::base64_encode(read_file(signing_dir / "dev-content-key.pub"));
            }
            return std::nullopt;
        },
        request, expires_in, now);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return std::move(loaded.value());
}

// Hashes bytes the test itself read from the store, so a catalogue's claim is held against what
// really lies on disk.
std::string sha256_of(const std::string& bytes) {
    Sha256 sha;
    sha.update(bytes);
    return to_hex(sha.finish());
}

// Every file of the store with its bytes.
Tree snapshot(const fs::path& dir) {
    Tree files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Keys are relative paths with forward slashes, and directories are left out. Two equal
        // snapshots therefore mean the same files with the same bytes, though an added empty
        // directory would not show.
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = read_file(entry.path());
    }
    return files;
}

struct SignedStore : test::PublishFixture {
    // Built over the base fixture's `store`, so both write below the same directory; the channel's
    // catalogue is found under the prefix channels/beta.
    ChannelStore beta{store, "beta"};

    // `into` is the live store or the channel. The build directory is named after the version,
    // which keeps the builds of different versions apart within one fixture.
    Exit push(const WritableStore& into, const Tree& files, const std::string& version, const CatalogueSigning& signing,
              Captured& out) {
        return run_push({version, make_build("build-" + version, files), BaseRequest::No, 2, signing}, into,
                        out.reporter, context);
    }
    // For pushes that only set the scene. The ASSERT leaves this helper alone, and the calling
    // test runs on after a failure. The default settings keep the key and ask for no expiry.
    void push_ok(const WritableStore& into, const Tree& files, const std::string& version,
                 const CatalogueSigning& signing = signing_with()) {
        Captured out;
        ASSERT_EQ(push(into, files, version, signing, out), Exit::Done) << out.last_text();
    }
    // Reads and parses the file again at each call, so a value kept from before a command can be
    // compared with a call made after it.
    Json history(const std::string& prefix = "") { return parse_json(catalogue(prefix)).value(); }
    // Debian's minisign accepts the catalogue below `prefix` with its signature.
    bool minisign_accepts(const std::string& prefix = "") {
        // The signature's name is worked out from these very bytes, so a signature left from an
        // earlier catalogue is not picked up. The copy for minisign goes to `root`, not into the
        // store's directory, where a snapshot would see it.
        const std::string text = catalogue(prefix);
        write_file(root / "checked.json", text);
        return test::minisign_verifies(signing_dir / "dev-content-key.pub", root / "checked.json",
                                       store_dir / prefix / signature_name(text));
    }
};

TEST(PublishSignedStore, EachPushCarriesTheNextRevisionTheCheckingMembersAndASignature) {
    SignedStore f;
    f.push_ok(f.store, v1, "1.0.0");
    EXPECT_EQ(f.history()["revision"], 1);
    EXPECT_TRUE(f.minisign_accepts());
    f.push_ok(f.store, v2, "1.1.0");
    EXPECT_EQ(f.history()["revision"], 2);
    EXPECT_TRUE(f.minisign_accepts());

    const Json catalogue = f.history();
    for (const Json& step : catalogue["versions"]) {
        const std::string kind = step["type"] == "base" ? "base" : "patch";
        // The archive's name follows from the step: version 1.0.0 of type base gives
        // windows/1.0.0.base.zip, and 1.1.0 of type patch gives windows/1.1.0.patch.zip.
        const std::string archive = read_file(f.store_dir / "windows" / (step["version"].get<std::string>() + "." + kind + ".zip"));
        EXPECT_EQ(step["size"], archive.size()) << step;
        EXPECT_EQ(step["sha256"], sha256_of(archive)) << step;
    }
    const FileList list1 = parse_file_list(read_file(f.store_dir / "files/1.0.0.txt"), "1.0.0").value();
    const FileList list2 = parse_file_list(read_file(f.store_dir / "files/1.1.0.txt"), "1.1.0").value();
    // The first version has no list before it, hence the null pointer; the second is measured
    // against the first one's list.
    EXPECT_EQ(catalogue["versions"][0]["growth"], step_growth(nullptr, list1));
    EXPECT_EQ(catalogue["versions"][1]["growth"], step_growth(&list1, list2));
    for (const char* version : {"1.0.0", "1.1.0"}) {
        const std::string side = read_file(f.store_dir / "files" / (std::string(version) + ".txt"));
        // Compared as a whole object, so a further member in the entry would fail here too, not
        // just a wrong size or hash.
        EXPECT_EQ(catalogue["fileLists"][version], (Json{{"size", side.size()}, {"sha256", sha256_of(side)}})) << version;
    }
    // Both catalogues' signatures stay, named by their bytes.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.store_dir / "signatures"), fs::directory_iterator()), 2);

    Captured status;
    EXPECT_EQ(run_status(f.store, "", status.reporter, {signing_with().public_key, now}), Exit::Done) << status.last_text();
    const Json line = status.steps("catalogue").at(0);
    EXPECT_EQ(line["revision"], 2);
    EXPECT_EQ(line["signature"], "good");
    // No push here asked for an expiry, and status reports that as null.
    EXPECT_EQ(line["expires"], nullptr);
}

TEST(PublishSignedStore, ASignedStoreIsNeverWrittenUnsignedWithoutUnsigned) {
    SignedStore f;
    f.push_ok(f.store, v1, "1.0.0");
    f.push_ok(f.store, v2, "1.1.0");
    // Holds the public key only, so it can serve run_status below as well as provoke the refusals.
    const CatalogueSigning keyless = signing_with(std::nullopt, false);
    const std::string refusal =
        f.store.describe() + " is signed, and no signing key is set: launchers that check would refuse an unsigned "
        "catalogue. Set ORLIX_PUBLISH_SIGNING_KEY to the studio's key file, or give --unsigned to write it unsigned all "
        "the same.";
    struct Case {
        const char* what;
        std::function<Exit(Captured&)> run;
    };
    // Three commands that would each write a new catalogue; all must give the same refusal word
    // for word.
    const Case cases[] = {
        {"push", [&](Captured& out) { return f.push(f.store, v3, "1.2.0", keyless, out); }},
        {"withdraw", [&](Captured& out) { return run_withdraw("1.1.0", f.store, out.reporter, keyless); }},
        {"resign", [&](Captured& out) { return run_resign(f.store, out.reporter, keyless); }},
    };
    for (const Case& c : cases) {
        // Taken afresh for each case, so a file written by one command is blamed on that command
        // and not on the next.
        const Tree before = snapshot(f.store_dir);
        Captured out;
        EXPECT_EQ(c.run(out), Exit::Refused) << c.what << ": " << out.last_text();
        EXPECT_EQ(out.all_reasons(), refusal + "\n") << c.what;
        EXPECT_EQ(snapshot(f.store_dir), before) << c.what;
    }
    // A channel of a signed store is refused before it is seeded.
    {
        const Tree before = snapshot(f.store_dir);
        Captured out;
        // seed_channel returns its error instead of reporting a refusal, so the text is compared
        // without the line end that all_reasons adds. It names the live store, not the channel.
        const auto seeded = seed_channel(f.beta, out.reporter, keyless);
        ASSERT_FALSE(seeded.ok());
        EXPECT_EQ(seeded.error(), refusal);
        EXPECT_EQ(snapshot(f.store_dir), before);
    }

    // On purpose: written unsigned, and the last line says so.
    Captured on_purpose;
    // The same version and build that were refused above. That it now goes through also shows that
    // the refused push left nothing in its way.
    ASSERT_EQ(f.push(f.store, v3, "1.2.0", signing_with(std::nullopt, false, UnsignedRequest::Yes), on_purpose), Exit::Done);
    EXPECT_EQ(on_purpose.last_text(),
              "Version \"1.2.0\" is live. The catalogue is not signed (--unsigned): launchers that check refuse it.");
    // An unsigned catalogue still takes the next revision: two signed pushes, then this one, make
    // 3.
    EXPECT_EQ(f.history()["revision"], 3);
    EXPECT_FALSE(fs::exists(f.store_dir / signature_name(f.catalogue())));

    // Still a signed store: the old signatures say so. status flags the
    // unsigned catalogue; signing again mends it.
    Captured status;
    EXPECT_EQ(run_status(f.store, "", status.reporter, {keyless.public_key, now}), Exit::Failure);
    EXPECT_EQ(status.steps("catalogue").at(0)["signature"], "missing");
    Captured refused_again;
    // The catalogue in place is unsigned now, yet writing without a key is still refused, because
    // the decision does not rest on the current catalogue alone.
    EXPECT_EQ(run_resign(f.store, refused_again.reporter, keyless), Exit::Refused);
    Captured resigned;
    ASSERT_EQ(run_resign(f.store, resigned.reporter, signing_with(7)), Exit::Done) << resigned.last_text();
    EXPECT_TRUE(f.minisign_accepts());
}

TEST(PublishSignedStore, AnExpiryIsKeptRenewedByResignAndNeverKeptOncePassed) {
    SignedStore f;
    f.push_ok(f.store, v1, "1.0.0", signing_with(30));
    EXPECT_EQ(f.history()["expires"], "2027-02-03T06:00:00Z");
    f.push_ok(f.store, v2, "1.1.0");
    // This push gave no expiry of its own, so the date set by the first push is carried over
    // unchanged.
    EXPECT_EQ(f.history()["expires"], "2027-02-03T06:00:00Z");

    // resign: the same catalogue, one revision on, a new expiry.
    const Json before = f.history();
    Captured resigned;
    // One day counts from `now`, not from the old expiry, so the date moves back from 3 February
    // to 5 January.
    ASSERT_EQ(run_resign(f.store, resigned.reporter, signing_with(1)), Exit::Done) << resigned.last_text();
    Json after = f.history();
    EXPECT_EQ(after["revision"], 3);
    EXPECT_EQ(after["expires"], "2027-01-05T06:00:00Z");
    // With the two members that may differ set back, the comparison covers all the rest of the
    // catalogue.
    after["revision"] = before["revision"];
    after["expires"] = before["expires"];
    EXPECT_EQ(after, before);
    EXPECT_EQ(resigned.last_text(), "The catalogue of " + f.store.describe() +
                                        " is renewed at revision 3, expiring 2027-01-05T06:00:00Z.");
    EXPECT_TRUE(f.minisign_accepts());

    // A day and a minute later the kept expiry has passed: nothing is built
    // before the push is told to renew it.
    CatalogueSigning later = signing_with();
    // The clock stands at 2027-01-05T06:01:00Z, one minute past the expiry that resign wrote.
    // These settings ask for no new expiry, so the push would have to keep the passed one.
    later.now = now + std::chrono::hours(24) + std::chrono::minutes(1);
    const Tree unchanged = snapshot(f.store_dir);
    Captured out;
    EXPECT_EQ(f.push(f.store, v3, "1.2.0", later, out), Exit::Refused);
    EXPECT_EQ(out.all_reasons(),
              "The store's catalogue expired on 2027-01-05 06:00 UTC, and launchers refuse it; give --expires-in DAYS.\n");
    EXPECT_EQ(snapshot(f.store_dir), unchanged);
    Captured status;
    // status is given the same later time; it reports the expiry and fails, although the
    // catalogue's bytes have not changed.
    EXPECT_EQ(run_status(f.store, "", status.reporter, {later.public_key, later.now}), Exit::Failure);
    EXPECT_EQ(status.steps("catalogue").at(0)["expired"], true);
}

TEST(PublishSignedStore, PromoteWritesTheLiveRevisionPlusOneAndIgnoresRevisionAndExpiryWhenComparing) {
    SignedStore f;
    f.push_ok(f.store, v1, "1.0.0");
    f.push_ok(f.store, v2, "1.1.0");
    // The channel's first catalogue follows the live revision, signed in the channel.
    Captured seeded;
    ASSERT_TRUE(seed_channel(f.beta, seeded.reporter, signing_with()).ok()) << seeded.last_text();
    EXPECT_EQ(f.history("channels/beta")["revision"], 3);
    f.push_ok(f.beta, v3, "1.2.0");
    EXPECT_EQ(f.history("channels/beta")["revision"], 4);
    EXPECT_TRUE(f.minisign_accepts("channels/beta"));
    // Renewing moves the channel from revision 4 to 7, well ahead of the live store at 2, so the
    // two possible sources of promote's number can be told apart.
    for (int i = 0; i < 3; ++i) {
        Captured resigned;
        ASSERT_EQ(run_resign(f.beta, resigned.reporter, signing_with(5)), Exit::Done) << resigned.last_text();
    }
    EXPECT_EQ(f.history("channels/beta")["revision"], 7);

    Captured promoted;
    ASSERT_EQ(run_promote(f.beta, promoted.reporter, f.context, signing_with()), Exit::Done) << promoted.last_text();
    // Live revision 2 plus one; counting on from the channel would have given 8.
    EXPECT_EQ(f.history()["revision"], 3);
    // The revisions are 3 and 7 at this point, so a plain comparison of the two catalogues would
    // fail.
    EXPECT_TRUE(same_offer(f.history(), f.history("channels/beta")));
    EXPECT_TRUE(f.minisign_accepts());

    // The channel renewed again offers nothing new: unchanged, nothing written.
    Captured resigned;
    ASSERT_EQ(run_resign(f.beta, resigned.reporter, signing_with(9)), Exit::Done);
    const std::string live = f.catalogue();
    Captured again;
    EXPECT_EQ(run_promote(f.beta, again.reporter, f.context, signing_with()), Exit::Done);
    EXPECT_EQ(again.steps("done").at(0)["outcome"], "unchanged");
    // Compared byte for byte: a catalogue written again would carry revision 4 and show up here.
    EXPECT_EQ(f.catalogue(), live);
}

TEST(PublishSignedStore, VerifyTrustsTheSideFileOnlyThroughASignedCatalogue) {
    SignedStore f;
    f.push_ok(f.store, v1, "1.0.0");
    const fs::path install = f.make_build("installed", v1);
    // version.txt and manifest.txt are written by hand, since make_build lays down only the tree's
    // files. verify finds the version to compare with through version.txt.
    write_file(install / "version.txt", "1.0.0");
    write_file(install / "manifest.txt", "Orlix.exe\ndata/a.pak\ndata/b.pak\n");
    const auto public_key = signing_with().public_key;
    Captured good;
    EXPECT_EQ(run_verify(f.store, install, good.reporter, 1, public_key), Exit::Done) << good.last_text();
    EXPECT_EQ(good.steps("catalogue").at(0)["signature"], "good");

    // The side file swapped after publication (to hide a changed file).
    const std::string side = read_file(f.store_dir / "files/1.0.0.txt");
    const FileList list = parse_file_list(side, "1.0.0").value();
    FileList swapped = list;
    // The list without its first entry is still well formed, so parsing alone would accept it.
    // Only the size and hash in the signed catalogue give the change away.
    swapped.erase(swapped.begin());
    write_file(f.store_dir / "files/1.0.0.txt", file_list_text(swapped));
    Captured changed;
    EXPECT_EQ(run_verify(f.store, install, changed.reporter, 1, public_key), Exit::Failure);
    EXPECT_EQ(changed.last_text(),
              "The store's files/1.0.0.txt is not the file list the catalogue names (its size and SHA-256 in fileLists "
              "differ): it changed after it was published.");
    // Put back before the next case, so that the failures below can come only from the signature.
    write_file(f.store_dir / "files/1.0.0.txt", side);

    // Another key's signature in place of the studio's.
    const auto other = test::make_minisign_key_pair(f.root.path(), "other");
    const std::string catalogue = f.catalogue();
    const fs::path signature = f.store_dir / signature_name(catalogue);
    write_file(f.root / "catalogue.json", catalogue);
    fs::remove(signature);
    // The signature is a genuine one over the same catalogue bytes, stored under the name the
    // studio's had; just the key differs.
    write_file(signature, test::base64_decode(test::minisign_sign(other, f.root / "catalogue.json",
                                                                  test::SignatureFormat::Prehashed)));
    Captured foreign;
    EXPECT_EQ(run_verify(f.store, install, foreign.reporter, 1, public_key), Exit::Failure);
    EXPECT_EQ(foreign.last_text(), "The catalogue of " + f.store.describe() +
                                       " is signed by another key; launchers built with this key refuse it.");
    // Now no signature lies under the expected name, which must be told apart from a foreign one
    // by its own text.
    fs::remove(signature);
    Captured missing;
    EXPECT_EQ(run_verify(f.store, install, missing.reporter, 1, public_key), Exit::Failure);
    EXPECT_EQ(missing.last_text(), "The catalogue of " + f.store.describe() + " is not signed (no " +
                                       signature_name(catalogue) + "); launchers that check refuse it.");
    // Without a key nothing is checked: the installation is compared as before.
    Captured unchecked;
    // The signature is still gone, so this passes only because no key means no signature check;
    // the files themselves match.
    EXPECT_EQ(run_verify(f.store, install, unchecked.reporter, 1, std::nullopt), Exit::Done) << unchecked.last_text();
}

}  // namespace
}  // namespace orlix::publish
