/*
 * Publishes a store's present catalogue again under a new stamp, leaving its content to stand. The
 * run takes the lock, reads the catalogue, asks whether the signing setup is acceptable, and only
 * then makes a scratch directory and hands text and parsed document to publish_catalogue. Each
 * early return ends in failed or refused, so a "done" line is written on those ways out as well.
 */
#include "tools/publish/commands/resign.hpp"

#include "tools/publish/commands/catalogue_publish.hpp"
#include "tools/publish/stores/store_lock.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {

Exit run_resign(const WritableStore& store, Reporter& reporter, const CatalogueSigning& signing) {
    // Taken before the catalogue is read, so that another holder of the lock cannot replace it
    // between the read and the publishing.
    auto lock = StoreLock::take(store);
    if (!lock) return failed(reporter, lock.error());
    auto catalogue = read_catalogue(store);
    if (!catalogue) return failed(reporter, catalogue.error());
    if (!catalogue->text) return failed(reporter, store.describe() + " has no catalogue to sign.");
    // Two layers: an outer error means the question could not be answered and fails the command,
    // while an inner text is the reason for a refusal.
    auto unsigned_refused = signing_refusal(store, catalogue->text, signing);
    if (!unsigned_refused) return failed(reporter, unsigned_refused.error());
    if (*unsigned_refused) return refused(reporter, {**unsigned_refused}, "The catalogue was not changed.");
    auto document = parse_json(*catalogue->text);
    if (!document) return failed(reporter, "The store's catalogue cannot be read: " + document.error());

    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    // Declared after the lock and so destroyed before it: the scratch directory is let go while
    // the store is still locked.
    ScratchGuard guard(store);
    auto written = publish_catalogue(store, {catalogue->text, std::move(*document), std::nullopt, CheckingMembers::AsTheyStand},
                                     signing, *scratch, reporter);
    if (!written) return failed(reporter, written.error());
    return finish(reporter, Exit::Done, "ok",
                  "The catalogue of " + store.describe() + " is renewed at revision " +
                      std::to_string(written->stamp.revision) + ", expiring " + written->stamp.expires.value_or("never") +
                      "." + signing_summary(signing));
}

}  // namespace orlix::publish
