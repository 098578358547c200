#pragma once
// Writing a catalogue as launchers check it: stamped with the next revision
// and the expiry, signed, the signature stored first (create-only, never
// replaced) and the catalogue after it, only over the bytes the writer read.
// And reading back whether a store's catalogue is signed by the key.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/signing/signing_setup.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// A store (or a channel) was signed when its catalogue has a signature or
// its signatures/ folder holds any.
Result<bool> store_was_signed(const StoreReader& store, const std::optional<std::string>& catalogue_text);

// The refusal (exit 3) when a signed store would get an unsigned catalogue
// without --unsigned; none when the write may go on.
std::optional<std::string> unsigned_refusal(bool was_signed, const CatalogueSigning& signing,
                                            const std::string& store_description);

// What the last line of a command that wrote unsigned on purpose adds.
inline constexpr const char* unsigned_note = " The catalogue is not signed (--unsigned): launchers that check refuse it.";

struct WrittenCatalogue {
    std::string text;
    CatalogueStamp stamp;
    std::optional<std::string> signature;  // its store name; none when unsigned
    bool signature_was_there = false;  // from an interrupted run with the same bytes
};

// The catalogue text the tool writes for a document: stamped, two-space
// indented, one line end.
std::string catalogue_text_of(const Json& document, const CatalogueStamp& stamp);

// Stamps `document` one revision above `expected` (or above `follows` and with its expiry, for a catalogue that continues
// another store's, as a channel's first continues the live one's),
// signs it when there is a key, stores the signature (a local file in
// `scratch` first) and then replaces the catalogue while it still holds
// `expected`. Fails with next_stamp's texts, the store's, and "The store
// already holds <name>, which does not verify as this key's signature of the
// new catalogue; nothing was replaced."
Result<WrittenCatalogue> write_catalogue(const WritableStore& store, const std::optional<std::string>& expected,
                                         const Json& document,
                                         const CatalogueSigning& signing, const std::filesystem::path& scratch,
                                         const Json* follows = nullptr);

// A catalogue's signature as status and verify show it.
enum class SignatureState { Missing, Good, OtherKey, Bad, Unchecked };
struct SignatureReport {
    SignatureState state = SignatureState::Missing;
    std::string name;  // signatures/<sha256>.minisig
    std::string text;  // one sentence
};
Result<SignatureReport> read_signature(const StoreReader& store, const std::string& catalogue_text,
                                       const std::optional<std::string>& public_key);

// "missing", "good", "other key", "bad", "unchecked".
const char* signature_state_name(SignatureState state);

}  // namespace orlix::publish
