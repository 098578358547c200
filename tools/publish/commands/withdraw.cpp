// withdraw V: a latest version nobody should get leaves the catalogue, which
// goes back to the version V was pushed over. Its archives stay (players may
// be downloading them; prune takes them after the grace period), and the
// catalogue records the step under "withdrawn" so that status, plan and the
// next push know players may hold it.

#include "tools/publish/commands/withdraw.hpp"

#include "commands/updater/catalogue_members.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/stores/store_lock.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {

Exit run_withdraw(const std::string& version, const WritableStore& store, Reporter& reporter) {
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

    std::vector<std::string> held = versions_players_hold(catalogue->history, catalogue->withdrawn);
    held.push_back(version);
    const auto stranded = stranded_by(withdrawal->history, held);
    if (auto replaced = store.replace_catalogue(catalogue->text, withdrawal->catalogue_text); !replaced) {
        return finish(reporter, Exit::Failure, "failed", replaced.error());
    }
    const std::string& latest = withdrawal->history.latest_version;
    reporter.step({{"step", "catalogue"}, {"name", std::string(catalogue_name)}, {updater::catalogue::latest_version, latest},
                   {updater::catalogue::current_base, withdrawal->history.current_base}},
                  "Published " + std::string(catalogue_name) + ": latestVersion " + latest + ", currentBase " +
                      withdrawal->history.current_base);
    for (const std::string& version_held : stranded) {
        reporter.step({{"step", "stranded"}, {"from", version_held}, {"text", stranded_advice(version_held, latest)}},
                      "Stranded: " + stranded_advice(version_held, latest));
    }
    return finish(reporter, Exit::Done, "ok",
                  "\"" + version + "\" is withdrawn: new installations get \"" + latest + "\".");
}

}  // namespace orlix::publish
