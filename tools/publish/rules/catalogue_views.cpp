/*
 * Answers questions about a catalogue by following its steps, and builds the catalogue a
 * withdrawal leaves. Two walks carry most of it: player_path goes forward from a held version to
 * what its player will fetch, and install_steps goes back from a version to the base it was built
 * on. catalogue_paths and archives_needed run these for each version players may hold, withdrawn
 * ones included. withdraw_version edits the JSON document and reads its own output back, so the
 * result describes the text it returns.
 */
#include "tools/publish/rules/catalogue_views.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "commands/updater/catalogue_members.hpp"

namespace orlix::publish {
namespace {

using updater::ArchiveKind;
using updater::VersionEntry;
namespace members = updater::catalogue;

// Must give the same name as the URLs in player paths, since archives_needed puts both into one
// set and fresh_tree_covers compares items by URL.
std::string archive_name(const VersionEntry& entry) {
    const ArchiveKind kind = entry.type == members::base_type ? ArchiveKind::Base : ArchiveKind::Patch;
    return updater::archive_url("", entry.version, kind).substr(1);
}

// The first step that makes `version`: the catalogue's own, then `earlier`.
const VersionEntry* step_for(const std::string& version, const updater::VersionHistory& history,
                             const std::vector<VersionEntry>& earlier) {
    // The catalogue's own steps are searched first, so a version that was withdrawn and later
    // offered again resolves to its present step.
    for (const auto* steps : {&history.versions, &earlier}) {
        for (const VersionEntry& entry : *steps) {
            if (entry.version == version) return &entry;
        }
    }
    return nullptr;
}

// The length is compared first, which keeps `a` within its range in the loop. Only URL and version
// count; whether an item offers a delta does not matter.
bool same_items(std::vector<updater::PlanItem>::const_iterator a, std::vector<updater::PlanItem>::const_iterator a_end,
                const std::vector<updater::PlanItem>& b) {
    if (static_cast<std::size_t>(a_end - a) != b.size()) return false;
    for (const auto& item : b) {
        if (a->url != item.url || a->version != item.version) return false;
        ++a;
    }
    return true;
}

}  // namespace

// The first test covers a held version that starts over from the same base. The loop covers one
// the fresh installation passes through: with fresh items 1, 2, 3 and a player on 2 who fetches
// only 3, the match is at i = 1, where the remaining items are also just 3. Had that player taken
// another way to 3, the tails would differ and the tree would need its own proof.
bool fresh_tree_covers(const PlayerPath& fresh, const PlayerPath& held) {
    if (same_items(fresh.items.begin(), fresh.items.end(), held.items)) return true;
    for (std::size_t i = 0; i < fresh.items.size(); ++i) {
        if (fresh.items[i].version == held.held && same_items(fresh.items.begin() + i + 1, fresh.items.end(), held.items)) {
            return true;
        }
    }
    return false;
}

std::vector<VersionEntry> withdrawn_steps(const std::string& catalogue_text) {
    auto document = parse_json(catalogue_text);
    // Unreadable text and a catalogue without the member both give an empty list, so a caller that
    // must tell them apart has to parse the text itself.
    if (!document || !document->is_object() || !document->contains(withdrawn_member)) return {};
    const Json& list = (*document)[withdrawn_member];
    if (!list.is_array()) return {};
    std::vector<VersionEntry> steps;
    for (const Json& item : list) {
        if (!item.is_object() || !item.contains(members::version) || !item[members::version].is_string() ||
            !item.contains(members::type) || !item[members::type].is_string()) {
            continue;
        }
        VersionEntry entry{item[members::version].get<std::string>(), item[members::type].get<std::string>(), ""};
        // A missing or non-text previousVersion stays empty, which step_json later leaves out
        // again.
        if (item.contains(members::previous_version) && item[members::previous_version].is_string()) {
            entry.previous_version = item[members::previous_version].get<std::string>();
        }
        steps.push_back(std::move(entry));
    }
    return steps;
}

std::vector<std::string> versions_players_hold(const updater::VersionHistory& history,
                                               const std::vector<VersionEntry>& withdrawn) {
    std::vector<std::string> held = held_versions(history);
    for (const VersionEntry& entry : withdrawn) {
        // A version listed as withdrawn that is the latest again is not added from this list.
        if (entry.version == history.latest_version) continue;
        // Searching `held` as it grows also drops repeats within the withdrawn list, such as a
        // version withdrawn with both a base and a patch step.
        if (std::find(held.begin(), held.end(), entry.version) == held.end()) held.push_back(entry.version);
    }
    return held;
}

std::optional<std::vector<updater::PlanItem>> install_steps(const std::string& version,
                                                            const updater::VersionHistory& history,
                                                            const std::vector<VersionEntry>& earlier) {
    // Collected from the newest step back and turned round on return: for patch 3 over patch 2
    // over base 1 this holds 3, 2, 1 and the caller gets 1, 2, 3.
    std::vector<updater::PlanItem> reversed;
    std::set<std::string> seen;
    std::string current = version;
    // The insertion fails when a version comes up a second time, so steps that point at each other
    // end the walk with no answer instead of looping forever.
    while (seen.insert(current).second) {
        const VersionEntry* entry = step_for(current, history, earlier);
        if (!entry) return std::nullopt;
        reversed.push_back({archive_name(*entry), entry->version});
        if (entry->type == members::base_type) return std::vector<updater::PlanItem>(reversed.rbegin(), reversed.rend());
        current = entry->previous_version;
    }
    return std::nullopt;
}

std::vector<HeldPath> catalogue_paths(const updater::VersionHistory& history, const std::vector<VersionEntry>& withdrawn,
                                      const std::map<std::string, std::uint64_t>& sizes) {
    std::vector<HeldPath> paths;
    for (const std::string& held : versions_players_hold(history, withdrawn)) {
        HeldPath path;
        path.path = player_path(held, history);
        // Looks only at the catalogue's own steps. The empty version is a fresh installation,
        // which has no step but is not withdrawn.
        path.withdrawn = step_for(held, history, {}) == nullptr && !held.empty();
        path.bytes = path_bytes(path.path, sizes);
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string delta_archive_name(const std::string& version) {
    return updater::delta_archive_url("", version).substr(1);
}

std::set<std::string> archives_needed(const updater::VersionHistory& history, const std::vector<VersionEntry>& withdrawn) {
    std::set<std::string> needed;
    const PlayerPath fresh = player_path("", history);
    for (const std::string& held : versions_players_hold(history, withdrawn)) {
        const PlayerPath path = player_path(held, history);
        for (const auto& item : path.items) {
            // The full archive is kept even when the step offers a delta; the delta archive is
            // added beside it.
            needed.insert(item.url);
            if (item.delta) needed.insert(delta_archive_name(item.version));
        }
        // A held version the catalogue still moves on, and the fresh tree
        // does not stand for, is rebuilt by the proof of every later push.
        // So is a withdrawn one left behind: the next push (a revert, a new
        // build) gives its players a step and proves it from their tree.
        if (held.empty() || (!path.items.empty() && fresh_tree_covers(fresh, path))) continue;
        // Nothing to fetch and already at the latest version: the steps of that tree are added
        // after the loop.
        if (path.items.empty() && path.reaches_latest) continue;
        // When the steps do not lead back to a base, nothing is added for this version and the
        // others are still collected.
        if (auto steps = install_steps(held, history, withdrawn)) {
            for (const auto& item : *steps) needed.insert(item.url);
        }
    }
    // The latest version's own tree is where the next push starts from.
    if (auto steps = install_steps(history.latest_version, history, withdrawn)) {
        for (const auto& item : *steps) needed.insert(item.url);
    }
    return needed;
}

std::vector<std::string> stranded_by(const updater::VersionHistory& history, const std::vector<std::string>& held) {
    std::vector<std::string> stranded;
    for (const std::string& version : held) {
        if (!player_path(version, history).reaches_latest) stranded.push_back(version);
    }
    return stranded;
}

Result<Withdrawal> withdraw_version(const std::string& catalogue_text, const std::string& version) {
    auto history = updater::parse_version_history(catalogue_text);
    // The text is parsed twice: the typed history serves the decisions, while the JSON document
    // takes the edits, so members not touched below remain in it.
    auto document = parse_json(catalogue_text);
    if (!history || !document || !document->is_object()) {
        return fail("The catalogue is not one the launcher reads; fix it first.");
    }
    if (history->latest_version != version) {
        return fail("Only the latest version can be withdrawn: \"" + version + "\" is not the latest (\"" +
                    history->latest_version + "\"). Players past it would be left behind.");
    }
    std::vector<VersionEntry> taken;
    std::vector<VersionEntry> kept;
    // A version may have more than one step, and all of them are taken. Both lists keep the
    // catalogue's order, which the searches from the end below rely on.
    for (const VersionEntry& entry : history->versions) (entry.version == version ? taken : kept).push_back(entry);
    // The last step taken decides where to go back to. With base 1, patch 2 over 1, base 3 and
    // patch 3 over 2, withdrawing 3 gives 2.
    const std::string previous = taken.empty() ? std::string() : taken.back().previous_version;
    const bool named = std::any_of(kept.begin(), kept.end(), [&](const VersionEntry& e) { return e.version == previous; });
    if (previous.empty() || !named) {
        return fail("The version \"" + version + "\" was pushed over no version the catalogue still offers, so there "
                    "is nothing to go back to; publish a new version instead.");
    }
    std::string base = history->current_base;
    if (base == version) {
        // Searched from the end for the newest base left; in the example above, currentBase goes
        // from 3 back to 1.
        const auto last_base = std::find_if(kept.rbegin(), kept.rend(), [](const VersionEntry& e) { return e.type == members::base_type; });
        if (last_base == kept.rend()) {
            return fail("Withdrawing \"" + version + "\" leaves no base for a fresh installation; publish a new version instead.");
        }
        base = last_base->version;
    }

    Json& doc = *document;
    remove_steps(doc, version);
    set_heads(doc, previous, base);
    // step_json writes only version, type and previousVersion, so sizes and hashes of the removed
    // steps are not carried over. Steps withdrawn earlier stay in front.
    for (const VersionEntry& entry : taken) append_step(doc, withdrawn_member, step_json(entry));

    Withdrawal withdrawal;
    withdrawal.catalogue_text = to_catalogue_text(doc);
    auto parsed = updater::parse_version_history(withdrawal.catalogue_text);
    if (!parsed) return fail("The catalogue is not one the launcher reads; fix it first.");
    withdrawal.history = std::move(*parsed);
    withdrawal.withdrawn = withdrawn_steps(withdrawal.catalogue_text);
    return withdrawal;
}

// Only builds the text; the caller must already know that `held` is stranded.
std::string stranded_advice(const std::string& held, const std::string& latest) {
    return "Players on \"" + held + "\" are offered no update: their version is in no step of the catalogue. "
           "`orlix-publish revert --to " + latest + " --as W` (W sorting after \"" + held + "\") publishes a way "
           "forward for them with \"" + latest + "\"'s files.";
}

}  // namespace orlix::publish
