#pragma once
// Whether a launcher that checks would take a store's catalogue: its
// signature under the public key, its revision and its expiry, as status and
// verify show them.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/signing/signed_catalogue.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

struct CatalogueTrust {
    std::optional<std::uint64_t> revision;
    std::optional<std::string> expires;
    bool expired = false;
    SignatureReport signature;
    // Why a launcher that checks would refuse it (a signature missing while a
    // key is known, another key's, one that does not verify, an expiry past);
    // none when it would take it or nothing can be checked.
    std::optional<std::string> refusal;
};

// Fails when the store cannot be read or the catalogue is no JSON object.
Result<CatalogueTrust> check_catalogue_trust(const StoreReader& store, const std::string& catalogue_text,
                                             const std::optional<std::string>& public_key, Clock::time_point now);

// "revision", "expires", "expired", "signature" (signature_state_name) and
// "signatureName" for a JSON line.
void add_trust_members(Json& line, const CatalogueTrust& trust);

// "revision 3, expires 2027-02-01T00:00:00Z, signed by the studio's key".
std::string trust_text(const CatalogueTrust& trust);

}  // namespace orlix::publish
