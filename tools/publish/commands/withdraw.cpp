// withdraw V: a latest version nobody should get leaves the catalogue, which
// goes back to the version V was pushed over. Its archives stay (players may
// be downloading them; prune takes them after the grace period), and the
// catalogue records the step under "withdrawn" so that status, plan and the
// next push know players may hold it.

#include "tools/publish/commands/withdraw.hpp"

#include "commands/updater/catalogue_members.hpp"
#include "tools/publish/commands/catalogue_publish.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/stores/store_lock.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {

Exit run_withdraw(const std::string& version, const WritableStore& store, Reporter& reporter,
                  const CatalogueSigning& signing) {
    auto lock = StoreLock::take(store);
    if (!lock) return finish(reporter, Exit::Failure, "failed", lock.error());
    auto catalogue = read_catalogue(store);
    if (!catalogue) return finish(reporter, Exit::Failure, "failed", catalogue.error());
    const auto refuse = [&](const std::string& reason) {
        reporter.problem({{"step", "refused"}, {"reason", reason}}, reason);
        return finish(reporter, Exit::Refused, "refused", "The catalogue was not changed.");
    };
    if (!catalogue->text) return refuse(store.describe() + " offers nothing yet.");
    auto withdrawal = withdraw_version(*catalogue->text, version);
    if (!withdrawal) return refuse(withdrawal.error());
    auto unsigned_refused = signing_refusal(store, catalogue->text, signing);
    if (!unsigned_refused) return failed(reporter, unsigned_refused.error());
    if (*unsigned_refused) return refuse(**unsigned_refused);
    auto document = parse_json(withdrawal->catalogue_text);
    if (!document) return failed(reporter, "The new catalogue cannot be read: " + document.error());

    std::vector<std::string> held = versions_players_hold(catalogue->history, catalogue->withdrawn);
    held.push_back(version);
    const auto stranded = stranded_by(withdrawal->history, held);
    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    ScratchGuard guard(store);
    auto written = publish_catalogue(store, {catalogue->text, std::move(*document), std::nullopt}, signing, *scratch, reporter);
    if (!written) return failed(reporter, written.error());
    const std::string& latest = withdrawal->history.latest_version;
    for (const std::string& version_held : stranded) {
        reporter.step({{"step", "stranded"}, {"from", version_held}, {"text", stranded_advice(version_held, latest)}},
                      "Stranded: " + stranded_advice(version_held, latest));
    }
    return finish(reporter, Exit::Done, "ok",
                  "\"" + version + "\" is withdrawn: new installations get \"" + latest + "\"." +
                      signing_summary(signing));
}

}  // namespace orlix::publish
