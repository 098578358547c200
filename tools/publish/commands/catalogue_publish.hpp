#pragma once
// What every command that writes a catalogue does at its end, and checks at
// its start: the store that was signed stays signed; the new catalogue gets
// the members launchers check (sizes, digests, growth, side files), the next
// revision and the expiry, its signature first and itself last; and the
// lines that tell it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/signing/signed_catalogue.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// The refusal (exit 3, nothing written) when `store` was signed and this run
// would write it unsigned, or when the catalogue it would write after
// `catalogue_text` cannot be stamped (an expiry kept that has passed, a
// revision that is no whole number); none to go on. Fails when the store
// cannot say.
Result<std::optional<std::string>> signing_refusal(const StoreReader& store, const std::optional<std::string>& catalogue_text,
                                                   const CatalogueSigning& signing);

// Size and SHA-256 of the archives, growth of the steps and size and SHA-256
// of the side files that `document` names and does not describe yet.
Result<CatalogueFacts> missing_facts(const WritableStore& store, const Json& document);

// Whether the write adds the checking members the catalogue lacks (every
// command but resign, which renews the same catalogue).
enum class CheckingMembers { Complete, AsTheyStand };

struct CatalogueWrite {
    std::optional<std::string> expected;  // the catalogue the command read; none: there was none
    Json document;                        // what the new one offers
    // The catalogue whose revision and expiry the new one follows, when it
    // is not the one it replaces (a channel's first follows the live one).
    std::optional<Json> follows;
    CheckingMembers members = CheckingMembers::Complete;
};

// missing_facts, then write_catalogue with `scratch` for the signature's
// local file, then the "signature" and "catalogue" lines. Fails with their
// texts.
Result<WrittenCatalogue> publish_catalogue(const WritableStore& store, const CatalogueWrite& write,
                                           const CatalogueSigning& signing, const std::filesystem::path& scratch,
                                           Reporter& reporter);

// What a command's last line adds after writing a catalogue: unsigned_note
// when --unsigned wrote it unsigned, else nothing.
std::string signing_summary(const CatalogueSigning& signing);

}  // namespace orlix::publish
