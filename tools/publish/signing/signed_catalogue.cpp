/*
 * Writes a catalogue so that its signature is in the store before the catalogue itself, and
 * reports on the signature of one already there. The write parses the expected text, derives the
 * stamp, renders the document, signs exactly that text, stores the signature and replaces the
 * catalogue last. A failure before the last step leaves the old catalogue alone, at worst beside a
 * signature that a later run with the same bytes can take up. write_catalogue does not ask whether
 * an unsigned write is allowed: a caller passes store_was_signed's answer to unsigned_refusal
 * first.
 */
#include "tools/publish/signing/signed_catalogue.hpp"

#include <system_error>

#include "platform/exclusive_file.hpp"
#include "tools/publish/rules/catalogue_writer.hpp"
#include "tools/publish/signing/catalogue_signature.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// No time of signing: the same catalogue and key give the same signature
// file, so a re-run, or the same push on another system, makes the same bytes.
std::string trusted_comment(const CatalogueStamp& stamp) {
    // Tabs part the three fields; revision 7 without an expiry ends in "revision:7", a tab and
    // "expires:never".
    return "file:" + std::string(catalogue_name) + "\trevision:" + std::to_string(stamp.revision) +
           "\texpires:" + stamp.expires.value_or("never");
}

// A leftover from an earlier run is removed first, so that the creation meets a free name. The
// outcome of the removal is not looked at, only that of the creation.
Status write_local(const fs::path& path, std::string_view text) {
    std::error_code ignored;
    fs::remove(path, ignored);
    auto created = platform::create_file_exclusively(
        path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!created) return created.failure();
    return Ok{};
}

// The signature goes in before the catalogue that needs it, under a name no
// other bytes can have; one already there from an interrupted run of the
// same write is kept when it is this key's signature of these bytes.
Result<bool> store_signature(const WritableStore& store, const std::string& name, const std::string& catalogue,
                             const std::string& signature, const CatalogueSigning& signing, const fs::path& scratch) {
    const fs::path local = scratch / "catalogue.minisig";
    if (auto written = write_local(local, signature); !written) return written.failure();
    auto published = store.publish_new(local, name);
    std::error_code ignored;
    // Stands before the check of the result, so the local copy goes whether or not publishing
    // worked.
    fs::remove(local, ignored);
    if (!published) return published.failure();
    // False means this call stored the signature, true further down that a good one was already
    // there.
    if (*published == platform::Created::Yes) return false;
    auto there = store.read_small(name);
    if (!there) return there.failure();
    // Without a public key the file already there cannot be checked, so it counts as not good and
    // the write stops before the catalogue is touched.
    const bool good = *there && signing.public_key &&
                      check_signature(catalogue, **there, *signing.public_key).check == SignatureCheck::Good;
    if (!good) {
        return fail("The store already holds " + name +
                    ", which does not verify as this key's signature of the new catalogue; nothing was replaced.");
    }
    return true;
}

}  // namespace

Result<bool> store_was_signed(const StoreReader& store, const std::optional<std::string>& catalogue_text) {
    // The current catalogue's own signature is asked for first, which can spare the listing. The
    // folder decides when there is no catalogue or the current one was written unsigned: older
    // signatures still mark the store as signed.
    if (catalogue_text) {
        auto size = store.size_of(signature_name(*catalogue_text));
        if (!size) return size.failure();
        if (*size) return true;
    }
    auto listed = store.list_names(signatures_folder);
    if (!listed) return listed.failure();
    return *listed && !(*listed)->empty();
}

std::optional<std::string> unsigned_refusal(bool was_signed, const CatalogueSigning& signing,
                                            const std::string& store_description) {
    // Any one of three is enough to go on: a store that was not signed, a key to sign with, or the
    // explicit request to write unsigned.
    if (!was_signed || signing.key || signing.unsigned_request == UnsignedRequest::Yes) return std::nullopt;
    return store_description +
           " is signed, and no signing key is set: launchers that check would refuse an unsigned catalogue. Set "
           "ORLIX_PUBLISH_SIGNING_KEY to the studio's key file, or give --unsigned to write it unsigned all the same.";
}

std::string catalogue_text_of(const Json& document, const CatalogueStamp& stamp) {
    return to_catalogue_text(stamped(document, stamp));
}

Result<WrittenCatalogue> write_catalogue(const WritableStore& store, const std::optional<std::string>& expected,
                                         const Json& document,
                                         const CatalogueSigning& signing, const fs::path& scratch,
                                         const Json* follows) {
    std::optional<Json> replaced;
    // The old text has to parse even when `follows` supplies the stamp, so a catalogue that cannot
    // be read is not replaced here.
    if (expected) {
        auto parsed = parse_json(*expected);
        if (!parsed) return fail("The store's catalogue cannot be read: " + parsed.error());
        replaced = std::move(*parsed);
    }
    // `follows` wins over the store's own catalogue, and with neither the pointer is null. It may
    // point into `replaced`, which therefore has to outlive the next_stamp call.
    const Json* stamp_from = follows ? follows : (replaced ? &*replaced : nullptr);
    auto stamp = next_stamp({stamp_from, signing.expires_in_days, signing.now});
    if (!stamp) return stamp.failure();

    WrittenCatalogue written;
    written.stamp = *stamp;
    // This one string is named, signed and stored. Rendering it again or changing a byte after
    // signing would call for another signature name.
    written.text = catalogue_text_of(document, *stamp);
    if (signing.key) {
        const std::string name = signature_name(written.text);
        const std::string signature = sign_bytes(written.text, *signing.key, trusted_comment(*stamp));
        auto stored = store_signature(store, name, written.text, signature, signing, scratch);
        if (!stored) return stored.failure();
        written.signature = name;
        written.signature_was_there = *stored;
    }
    // Comes last, because from here on readers can fetch the new catalogue and look for its
    // signature. `expected` goes along so that the swap happens only over the bytes the caller
    // read.
    if (auto replaced_now = store.replace_catalogue(expected, written.text); !replaced_now) return replaced_now.failure();
    return written;
}

Result<SignatureReport> read_signature(const StoreReader& store, const std::string& catalogue_text,
                                       const std::optional<std::string>& public_key) {
    SignatureReport report;
    report.name = signature_name(catalogue_text);
    auto signature = store.read_small(report.name);
    // Only a failed read is an error of this function; a missing, foreign or bad signature is a
    // finding inside a successful report.
    if (!signature) return fail("The store's " + report.name + " cannot be read: " + signature.error());
    if (!*signature) {
        report.state = SignatureState::Missing;
        report.text = "not signed (no " + report.name + ")";
        return report;
    }
    // Presence is looked at before the key, so an unsigned catalogue reads as Missing even where
    // no key is set.
    if (!public_key) {
        report.state = SignatureState::Unchecked;
        report.text = "signed, not checked (no public key: set ORLIX_CONTENT_PUBKEY or ORLIX_PUBLISH_SIGNING_KEY)";
        return report;
    }
    const CheckedSignature checked = check_signature(catalogue_text, **signature, *public_key);
    switch (checked.check) {
    case SignatureCheck::Good:
        report.state = SignatureState::Good;
        report.text = "signed by the studio's key";
        break;
    case SignatureCheck::OtherKey:
        report.state = SignatureState::OtherKey;
        report.text = "SIGNED BY ANOTHER KEY: launchers built with this key refuse it";
        break;
    case SignatureCheck::Bad:
    // Also the state when the public key itself does not parse, since check_signature starts from
    // it; the reason in the text tells the cases apart.
    case SignatureCheck::Unreadable:
        report.state = SignatureState::Bad;
        report.text = "SIGNATURE DOES NOT VERIFY (" + checked.why + "): launchers refuse it";
        break;
    }
    return report;
}

const char* signature_state_name(SignatureState state) {
    switch (state) {
    case SignatureState::Missing: return "missing";
    case SignatureState::Good: return "good";
    case SignatureState::OtherKey: return "other key";
    case SignatureState::Bad: return "bad";
    case SignatureState::Unchecked: return "unchecked";
    }
    // Reached only by a value outside the enum, since the switch returns for each named state.
    return "missing";
}

}  // namespace orlix::publish
