// Catalogues written signed into a directory store: the signature lands
// first under the name its bytes give, is never replaced, and Debian's
// minisign accepts it; the revision climbs with every write.

#include <gtest/gtest.h>

#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/signing/catalogue_signature.hpp"
#include "tools/publish/signing/signed_catalogue.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// Checks signing end to end on a real directory store in a temporary folder, with minisign as an
// outside judge of the signatures. The fixture's tests load the development key through
// dev_signing, pass it to write_catalogue along with the catalogue they believe is live, then read
// back the live text, the signature files and the reported state. Each write builds on what the
// one before left in the store, so the order of steps within a test matters. The last test needs
// no store: it drives load_signing through a map standing in for the environment.
const fs::path signing_dir = fs::path(ORLIX_FIXTURES_DIR) / ".." / ".." / "tools" / "signing";

// The clock is fixed so that expiry can be predicted: with expires_in 30, 2027-01-04T06:00:00Z
// gives 2027-02-03T06:00:00Z. Without an argument the catalogue carries no expiry.
CatalogueSigning dev_signing(std::optional<unsigned> expires_in = std::nullopt) {
    CatalogueSigning signing;
    const std::string key_file = (signing_dir / "dev-content-key.secret").string();
    auto loaded = load_signing(
        [&](const char* name) -> std::optional<std::string> {
            // Every other name is answered as unset, so variables in the real environment of
            // whoever runs the tests cannot change the result.
            if (std::string(name) == "ORLIX_PUBLISH_SIGNING_KEY") return key_file;
            return std::nullopt;
        },
        UnsignedRequest::No, expires_in, parse_utc_text("2027-01-04T06:00:00Z").value());
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return std::move(loaded.value());
}

// Holds no revision or expiry; those come from the stamp added at each write. With the same offer
// throughout, two catalogues differ only by their stamps.
const Json offer = Json::parse(R"({"latestVersion":"1.0.0","currentBase":"1.0.0","versions":[{"version":"1.0.0","type":"base"}]})");

class PublishSignedCatalogue : public ::testing::Test {
protected:
    // Must stay the first member: store and scratch take their paths from it when they are
    // initialised.
    test::TempDir root;
    DirectoryStore store{root.path() / "store"};
    fs::path scratch = root.path() / "scratch";
    void SetUp() override { fs::create_directories(scratch); }
    // A failed read ends in value() and not in an empty result. Dereference the result only after
    // a write has succeeded.
    std::optional<std::string> live() { return store.read_small(catalogue_name).value(); }
};

TEST_F(PublishSignedCatalogue, EveryWriteIsOneRevisionHigherAndSignedBeforeItGoesLive) {
    const CatalogueSigning signing = dev_signing(30);
    EXPECT_FALSE(store_was_signed(store, std::nullopt).value());

    auto first = write_catalogue(store, std::nullopt, offer, signing, scratch);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->stamp.revision, 1u);
    EXPECT_EQ(first->stamp.expires, "2027-02-03T06:00:00Z");
    EXPECT_EQ(live(), first->text);
    EXPECT_TRUE(store_was_signed(store, live()).value());

    // Passing the live text is what lets the revision climb: it carries 1, so this write gets 2.
    auto second = write_catalogue(store, live(), offer, signing, scratch);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->stamp.revision, 2u);
    EXPECT_NE(first->signature, second->signature);
    // Checked after both writes, so the first signature must still be in the store although its
    // catalogue is no longer live. The catalogue bytes therefore come from the returned text.
    for (const auto* written : {&*first, &*second}) {
        test::write_file(root / "catalogue.json", written->text);
        EXPECT_TRUE(test::minisign_verifies(signing_dir / "dev-content-key.pub", root / "catalogue.json",
                                            store.path_of(*written->signature)));
    }
    const auto report = read_signature(store, *live(), signing.public_key);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->state, SignatureState::Good);

    // A writer that read another catalogue replaces nothing, but its
    // signature was already stored: signatures go first.
    auto stale = write_catalogue(store, first->text, offer, signing, scratch);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), catalogue_changed_text);
    EXPECT_EQ(live(), second->text);
    // The stale writer started from revision 1, so its stamp is 2 with the same fixed expiry.
    const std::string stale_text = catalogue_text_of(offer, {2, "2027-02-03T06:00:00Z"});
    EXPECT_TRUE(fs::exists(store.path_of(signature_name(stale_text))));
}

TEST_F(PublishSignedCatalogue, ASignatureAlreadyThereIsKeptWhenItIsThisKeysAndRefusedOtherwise) {
    const CatalogueSigning signing = dev_signing();
    // The stamp must equal the one the write will choose, revision 1 for an empty store and no
    // expiry. The name follows from the bytes, so any difference would put the planted file where
    // the write never looks.
    const std::string text = catalogue_text_of(offer, {1, std::nullopt});
    const fs::path signature = store.path_of(signature_name(text));

    // An interrupted run stored this signature and stopped.
    fs::create_directories(signature.parent_path());
    test::write_file(signature, sign_bytes(text, *signing.key, "an earlier run"));
    const std::string earlier = test::read_file(signature);
    auto again = write_catalogue(store, std::nullopt, offer, signing, scratch);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(again->signature_was_there);
    EXPECT_EQ(test::read_file(signature), earlier);

    // Someone else's file under the next signature's name.
    const std::string next = catalogue_text_of(offer, {2, std::nullopt});
    // The live catalogue is at revision 1 by now, so the next write needs the name belonging to
    // revision 2.
    test::write_file(store.path_of(signature_name(next)), "not a signature\n");
    auto refused = write_catalogue(store, live(), offer, signing, scratch);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The store already holds " + signature_name(next) +
                                   ", which does not verify as this key's signature of the new catalogue; nothing was replaced.");
    EXPECT_EQ(live(), text);
    EXPECT_EQ(test::read_file(store.path_of(signature_name(next))), "not a signature\n");
}

TEST_F(PublishSignedCatalogue, SignatureReportsTellMissingOtherKeyAndUnchecked) {
    const CatalogueSigning signing = dev_signing();
    // A default CatalogueSigning has no key, so the catalogue goes live without a signature.
    auto unsigned_write = write_catalogue(store, std::nullopt, offer, CatalogueSigning{}, scratch);
    ASSERT_TRUE(unsigned_write.ok()) << unsigned_write.error();
    EXPECT_FALSE(unsigned_write->signature);
    EXPECT_FALSE(store_was_signed(store, live()).value());
    EXPECT_EQ(read_signature(store, *live(), signing.public_key)->state, SignatureState::Missing);

    const auto other_keys = test::make_minisign_key_pair(root.path(), "other");
    const std::string other_public = public_key_base64(test::read_file(other_keys.public_key_file), "other").value();
    auto signed_write = write_catalogue(store, live(), offer, signing, scratch);
    ASSERT_TRUE(signed_write.ok()) << signed_write.error();
    // The signature is the development key's, so asking with another public key gives OtherKey,
    // and asking with none gives Unchecked, not a failure.
    EXPECT_EQ(read_signature(store, *live(), other_public)->state, SignatureState::OtherKey);
    EXPECT_EQ(read_signature(store, *live(), std::nullopt)->state, SignatureState::Unchecked);

    // A signed store stays signed in the tool's eyes even when the live
    // catalogue lost its signature.
    fs::remove(store.path_of(*signed_write->signature));
    // The content is no valid signature, yet the store counts as signed: a file under signatures/
    // is enough, whatever it holds.
    test::write_file(store.path_of("signatures/old.minisig"), "x");
    EXPECT_TRUE(store_was_signed(store, live()).value());
}

TEST(SigningSetup, KeysPasswordsAndThePublicKeyComeFromTheEnvironment) {
    test::TempDir dir;
    const std::string dev_key = (signing_dir / "dev-content-key.secret").string();
    // The expected form is base64 over the whole .pub file, not just the key line inside it.
    const std::string dev_public = test::base64_encode(test::read_file(signing_dir / "dev-content-key.pub"));
    const auto other = test::make_minisign_key_pair(dir.path(), "other");
    std::map<std::string, std::string> environment;
    // The map is captured by reference, so each change below takes effect at the next load() and
    // stays for the later steps.
    const auto load = [&](UnsignedRequest request = UnsignedRequest::No) {
        return load_signing(
            [&](const char* name) -> std::optional<std::string> {
                const auto found = environment.find(name);
                return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            request, std::nullopt, Clock::now());
    };
    // An empty environment is no error; it yields neither key.
    auto none = load();
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->key);
    EXPECT_FALSE(none->public_key);

    environment["ORLIX_PUBLISH_SIGNING_KEY"] = dev_key;
    auto with_key = load();
    ASSERT_TRUE(with_key.ok()) << with_key.error();
    EXPECT_TRUE(with_key->key);
    // No public key was set, so this one is derived from the secret key.
    EXPECT_EQ(with_key->public_key, dev_public);
    EXPECT_EQ(load(UnsignedRequest::Yes).error(), unsigned_with_key_text);

    environment["ORLIX_CONTENT_PUBKEY"] = other.public_key_base64;
    EXPECT_EQ(load().error(), "The signing key " + dev_key +
                                  " (key E9D5F0E5662BD635) is not the key ORLIX_CONTENT_PUBKEY names (key " +
                                  key_id_text(read_signing_key(test::read_file(other.secret_key_file), nullptr, "o")->key_id) +
                                  "): launchers built with that key would refuse what it signs.");
    environment["ORLIX_CONTENT_PUBKEY"] = dev_public;
    EXPECT_TRUE(load().ok());

    environment["ORLIX_PUBLISH_SIGNING_KEY"] = (dir / "missing.key").string();
    // Only the beginning is compared, as the text after the colon gives the reason for the failed
    // read.
    EXPECT_EQ(load().error().rfind("The signing key file " + (dir / "missing.key").string() + " cannot be read: ", 0), 0u)
        << load().error();

    // Only checks: a public key without a secret one.
    environment.erase("ORLIX_PUBLISH_SIGNING_KEY");
    // ORLIX_CONTENT_PUBKEY still holds dev_public from the matching case above.
    auto checks_only = load();
    ASSERT_TRUE(checks_only.ok()) << checks_only.error();
    EXPECT_FALSE(checks_only->key);
    EXPECT_EQ(checks_only->public_key, dev_public);
}

}  // namespace
}  // namespace orlix::publish
