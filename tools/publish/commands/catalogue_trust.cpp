/*
 * Judges a catalogue text as a checking launcher would and puts the verdict into words.
 * check_catalogue_trust reads the revision, then the expiry, then the signature, and leaves at
 * most one refusal text in the result. Failures are kept for what cannot be read at all; an
 * expired or badly signed catalogue is a successful result with `refusal` set. add_trust_members
 * and trust_text only format that result.
 */
#include "tools/publish/commands/catalogue_trust.hpp"

namespace orlix::publish {

Result<CatalogueTrust> check_catalogue_trust(const StoreReader& store, const std::string& catalogue_text,
                                             const std::optional<std::string>& public_key, Clock::time_point now) {
    CatalogueTrust trust;
    auto document = parse_json(catalogue_text);
    if (!document || !document->is_object()) {
        return fail("The catalogue of " + store.describe() + " cannot be read: " +
                    (document ? std::string("it is no JSON object") : document.error()));
    }
    auto revision = catalogue_revision(*document);
    if (!revision) return revision.failure();
    trust.revision = *revision;
    const auto expires = document->find(expires_member);
    if (expires != document->end()) {
        // An expiry that is no string is kept as its JSON text, so a number 5 is shown as 5 in the
        // refusal and in the status line.
        trust.expires = expires->is_string() ? expires->get<std::string>() : expires->dump();
        const auto at = expires->is_string() ? parse_utc_text(*trust.expires) : std::nullopt;
        // An expiry that cannot be parsed counts as expired, and so does one equal to `now`: the
        // catalogue is good only strictly before that moment.
        trust.expired = !at || *at <= now;
        if (trust.expired) {
            trust.refusal = "The catalogue of " + store.describe() +
                            (at ? " expired on " + minute_text(*at) + " UTC"
                                : " has the expiry " + *trust.expires + ", which is no UTC time") +
                            "; launchers refuse it. Renew it with orlix-publish resign --expires-in DAYS.";
        }
    }
    auto signature = read_signature(store, catalogue_text, public_key);
    if (!signature) return signature.failure();
    trust.signature = std::move(*signature);
    const std::string of = "The catalogue of " + store.describe();
    // A refusal set here replaces the one for the expiry, since there is room for one; `expired`
    // still tells the other. Good and Unchecked leave the earlier text as it is.
    switch (trust.signature.state) {
    case SignatureState::Missing:
        // Without a public key a missing signature is no reason to refuse.
        if (public_key) trust.refusal = of + " is not signed (no " + trust.signature.name + "); launchers that check refuse it.";
        break;
    case SignatureState::OtherKey:
        trust.refusal = of + " is signed by another key; launchers built with this key refuse it.";
        break;
    case SignatureState::Bad:
        trust.refusal = of + " has a signature that does not verify; launchers refuse it.";
        break;
    case SignatureState::Good:
    case SignatureState::Unchecked:
        break;
    }
    return trust;
}

void add_trust_members(Json& line, const CatalogueTrust& trust) {
    line[revision_member] = trust.revision ? Json(*trust.revision) : Json(nullptr);
    line[expires_member] = trust.expires ? Json(*trust.expires) : Json(nullptr);
    line["expired"] = trust.expired;
    line["signature"] = signature_state_name(trust.signature.state);
    line["signatureName"] = trust.signature.name;
}

std::string trust_text(const CatalogueTrust& trust) {
    std::string text = trust.revision ? "revision " + std::to_string(*trust.revision) : std::string("no revision");
    text += trust.expires ? ", expires " + *trust.expires + (trust.expired ? " (EXPIRED)" : "") : std::string(", no expiry");
    return text + ", " + trust.signature.text;
}

}  // namespace orlix::publish
