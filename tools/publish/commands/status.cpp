// status: what each catalogue of a store offers and what it costs each
// player, over the read interface alone, so it runs on every kind of store.

#include "tools/publish/commands/status.hpp"

#include "commands/updater/catalogue_members.hpp"
#include "tools/publish/commands/catalogue_trust.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {
namespace {

// Writes the steps in catalogue order, parted by commas. A step with no previous version is shown
// by its own version alone, so a base 1.0.0 followed by a patch to 1.1.0 reads "1.0.0 (base),
// 1.0.0 -> 1.1.0". An empty list reads "none".
std::string steps_text(const std::vector<updater::VersionEntry>& steps) {
    std::string text;
    for (const auto& entry : steps) {
        text += text.empty() ? "" : ", ";
        text += entry.previous_version.empty() ? entry.version : entry.previous_version + " -> " + entry.version;
        if (entry.type == updater::catalogue::base_type) text += " (base)";
    }
    return text.empty() ? std::string("none") : text;
}

// The two counts have different units: `stranded` counts paths, so one catalogue can add several,
// while `refused` is 0 or 1 per catalogue until run_status sums them.
struct Findings {
    std::size_t stranded = 0;
    std::size_t refused = 0;  // catalogues a launcher that checks would refuse
};

// One catalogue's report, or a failure.
Result<Findings> report_catalogue(const StoreReader& store, const Json& channel, const StatusChecks& checks,
                                  Reporter& reporter) {
    auto catalogue = read_catalogue(store);
    if (!catalogue) return catalogue.failure();
    // A null `channel` means the live catalogue. Anything else must hold a string, or get throws.
    const std::string label = channel.is_null() ? "Live catalogue" : "Channel " + channel.get<std::string>();
    // Having no catalogue is an answer and not an error: the line carries a null latest version,
    // and the empty Findings leave the totals alone.
    if (!catalogue->text) {
        reporter.step({{"step", "catalogue"}, {"channel", channel}, {updater::catalogue::latest_version, nullptr}},
                      label + ": no catalogue, nothing offered.");
        return Findings{};
    }
    const auto& history = catalogue->history;
    // An outer failure means the check could not be made and ends the report. A refusal is a
    // finding instead: it is printed and counted, and the paths below are still worked out.
    auto trust = check_catalogue_trust(store, *catalogue->text, checks.public_key, checks.now);
    if (!trust) return trust.failure();
    Json line = {{"step", "catalogue"}, {"channel", channel}, {updater::catalogue::latest_version, history.latest_version},
                 {updater::catalogue::current_base, history.current_base},
                 {updater::catalogue::versions, steps_json(history.versions)},
                 {withdrawn_member, steps_json(catalogue->withdrawn)}};
    add_trust_members(line, *trust);
    reporter.step(line, label + " (" + store.describe() + "): latestVersion " + history.latest_version + ", currentBase " +
                            history.current_base + "\n  " + trust_text(*trust) + "\n  steps: " +
                            steps_text(history.versions) +
                            (catalogue->withdrawn.empty() ? "" : "\n  withdrawn: " + steps_text(catalogue->withdrawn)) +
                            (trust->refusal ? "\n  REFUSED: " + *trust->refusal : ""));
    Findings findings;
    findings.refused = trust->refusal ? 1 : 0;

    // The store is asked for sizes before any path is printed, so a failing store ends this report
    // without some of its paths already written. An archive lands in exactly one of the two
    // containers.
    std::map<std::string, std::uint64_t> sizes;
    std::set<std::string> missing;
    for (const std::string& held : versions_players_hold(history, catalogue->withdrawn)) {
        for (const auto& item : player_path(held, history).items) {
            // Paths from different versions often share their later archives; this asks the store
            // about each name once, whether it was found or not.
            if (sizes.count(item.url) || missing.count(item.url)) continue;
            auto size = store.size_of(item.url);
            if (!size) return size.failure();
            // An empty inner value means the store lacks the archive, which is a finding to report
            // and not a failure.
            if (*size) sizes[item.url] = **size;
            else missing.insert(item.url);
        }
    }
    for (const HeldPath& held : catalogue_paths(history, catalogue->withdrawn, sizes)) {
        Json archives = Json::array();
        Json absent = Json::array();
        std::string text = held.path.held.empty() ? std::string("  fresh installation:") : "  from " + held.path.held + ":";
        // The insert goes in front of the closing colon, giving "  from 1.3.0 (withdrawn):".
        if (held.withdrawn) text.insert(text.size() - 1, " (withdrawn)");
        for (const auto& item : held.path.items) {
            // An archive not in `missing` must be in `sizes`, or sizes.at throws. So the loop
            // above has to visit the archives of all paths that catalogue_paths returns; keep the
            // two in step.
            const bool there = !missing.count(item.url);
            // A missing archive keeps its place in the list with 0 bytes and is also named under
            // "missing", so a reader of the JSON can tell it from an empty one.
            Json archive = {{"name", item.url}, {"bytes", there ? sizes.at(item.url) : 0}};
            if (!there) absent.push_back(item.url);
            text += " " + item.url + (there ? " (" + byte_text(sizes.at(item.url)) : " (MISSING");
            // What the catalogue says of the delta archive, which the launcher takes first.
            if (item.delta) {
                archive["delta"] = {{"name", delta_archive_name(item.version)}, {"bytes", item.delta->members.size}};
                text += "; delta " + byte_text(item.delta->members.size);
            }
            text += ")";
            archives.push_back(std::move(archive));
        }
        // A path strands its players either by not leading to the latest version or by needing an
        // archive the store lacks. A path with both troubles counts once.
        const bool is_stranded = held.stranded() || !absent.empty();
        findings.stranded += is_stranded ? 1 : 0;
        if (held.path.items.empty()) text += " nothing";
        text += held.path.reaches_latest ? ", " + byte_text(held.bytes) + " in all" : ", never reaching " + history.latest_version;
        // The missing archive is named first when both causes hold, so the text gives one cause
        // per path while "missing" and "reaches" in the JSON line show both.
        if (!absent.empty()) text += "\n    STRANDED: the store lacks an archive on this path.";
        else if (held.stranded()) text += "\n    STRANDED: " + stranded_advice(held.path.held, history.latest_version);
        reporter.step({{"step", "chain"}, {"channel", channel}, {"from", held.path.held}, {"withdrawn", held.withdrawn},
                       {"archives", archives}, {"bytes", held.bytes}, {"reaches", held.path.reaches_latest},
                       {"missing", absent}, {"stranded", is_stranded}},
                      text);
    }
    return findings;
}

}  // namespace

// Reports the catalogues one after another and sums their findings for the closing line. The first
// catalogue that cannot be reported ends the command, so later channels go unreported then.
Exit run_status(const StoreReader& store, const std::string& channel, Reporter& reporter, const StatusChecks& checks) {
    std::vector<std::string> channels;
    Findings all;
    const auto add = [&](const Findings& one) {
        all.stranded += one.stranded;
        all.refused += one.refused;
    };
    if (channel.empty()) {
        auto live = report_catalogue(store, nullptr, checks, reporter);
        if (!live) return finish(reporter, Exit::Failure, "failed", live.error());
        add(*live);
        auto listed = list_channels(store);
        if (!listed) return finish(reporter, Exit::Failure, "failed", listed.error());
        // Listing has three results: an error fails the command, a list is walked below, and an
        // empty value means this store cannot list its channels. In that last case a note says so
        // and the live catalogue alone is counted.
        if (*listed) channels = std::move(**listed);
        else reporter.step({{"step", "note"}, {"text", cannot_list_text}},
                           std::string("Note: ") + cannot_list_text + " Name a channel with --channel.");
    } else {
        channels.push_back(channel);
    }
    for (const std::string& name : channels) {
        const ChannelReader view(store, name);
        auto one = report_catalogue(view, name, checks, reporter);
        if (!one) return finish(reporter, Exit::Failure, "failed", one.error());
        add(*one);
    }
    // The live catalogue is counted only when no channel was named: two listed channels make 3
    // catalogues, one named channel makes 1.
    const std::size_t catalogues = channels.size() + (channel.empty() ? 1 : 0);
    std::string text = std::to_string(catalogues) + (catalogues == 1 ? " catalogue, " : " catalogues, ") +
                       (all.stranded == 0 ? std::string("nobody stranded.")
                                          : std::to_string(all.stranded) + " way(s) that strand players (flagged above).");
    // Stranded players alone do not change the exit status; they appear in the text of a
    // successful run. A refused catalogue is what turns the result into a failure.
    if (all.refused == 0) return finish(reporter, Exit::Done, "ok", text);
    return finish(reporter, Exit::Failure, "failed",
                  text + " " + std::to_string(all.refused) +
                      (all.refused == 1 ? " catalogue" : " catalogues") + " that launchers which check refuse (flagged above).");
}

}  // namespace orlix::publish
