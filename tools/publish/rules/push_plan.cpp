/*
 * Works out what a push would do and what players would then download. plan_push checks the
 * version, chooses base or patch, compares file lists, names the files to pack and builds the new
 * catalogue text, which it reads back with the launcher's own parser. A plan with refusals may be
 * only partly filled, so a caller has to look at those first. player_path follows the launcher's
 * update plan run by run from one held version, and path_bytes adds up the archives on that way.
 */
#include "tools/publish/rules/push_plan.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "commands/updater/catalogue_members.hpp"
#include "tools/publish/rules/catalogue_writer.hpp"
#include "tools/publish/rules/name_rule.hpp"

namespace orlix::publish {
namespace {

using updater::ArchiveKind;

std::string store_name(std::string_view version, ArchiveKind kind) {
    // The launcher's own URL rule with an empty store address: "/windows/…".
    return updater::archive_url("", version, kind).substr(1);
}

// Withdrawn versions are not looked at here; plan_push hands them to order_refusal instead. The
// two heads are compared as well as the steps, so a version named only there counts as published
// too.
bool is_published(const updater::VersionHistory& history, std::string_view version) {
    return std::any_of(history.versions.begin(), history.versions.end(),
                       [&](const updater::VersionEntry& entry) { return entry.version == version; }) ||
           history.latest_version == version || history.current_base == version;
}

// The published versions the new one must sort after: every version the
// catalogue names.
std::optional<std::string> order_refusal(const updater::VersionHistory& history,
                                         const std::vector<updater::VersionEntry>& withdrawn, const std::string& version) {
    // The latest version stands first, so it is the one the message names when several are in the
    // way. Heads that are empty are passed over below.
    std::vector<std::string> named{history.latest_version, history.current_base};
    for (const auto& entry : history.versions) named.push_back(entry.version);
    for (const auto& entry : withdrawn) named.push_back(entry.version);
    for (const std::string& published : named) {
        if (published.empty() || updater::version_sorts_before(published, version)) continue;
        return "The version \"" + version + "\" does not sort after the published version \"" + published +
               "\": the launcher compares versions byte by byte (0.10.0 sorts before 0.9.0), so players would not "
               "be offered it. Choose a version that sorts after every published one.";
    }
    return std::nullopt;
}

}  // namespace

// Walks both lists side by side, which works only when both are sorted by path bytes without
// repeats, as FileList asks. Going from a, b, c to b, c, d with another digest for b gives a
// removed, b changed and d added. Each result comes out sorted, which the merge in plan_push
// relies on.
Diff diff_file_lists(const FileList& before, const FileList& after) {
    Diff diff;
    auto old_it = before.begin();
    auto new_it = after.begin();
    while (old_it != before.end() || new_it != after.end()) {
        // The old path is gone when the new list is used up or already past it. The tests for the
        // end come first, so that no end iterator is read.
        if (new_it == after.end() || (old_it != before.end() && old_it->path < new_it->path)) {
            diff.removed.push_back((old_it++)->path);
            continue;
        }
        if (old_it == before.end() || new_it->path < old_it->path) {
            diff.added.push_back((new_it++)->path);
            continue;
        }
        if (old_it->size != new_it->size || old_it->sha256 != new_it->sha256) diff.changed.push_back(new_it->path);
        ++old_it;
        ++new_it;
    }
    return diff;
}

Result<std::string> updated_catalogue(const std::optional<std::string>& catalogue_text, const std::string& version,
                                      ArchiveKind kind, const std::optional<std::string>& previous_version) {
    Json document = Json::object();
    if (catalogue_text) {
        auto parsed = parse_json(*catalogue_text);
        if (!parsed) return fail("The store's catalogue cannot be read: " + parsed.error());
        document = std::move(*parsed);
    }
    // A patch leaves the current base as it stands, unless the catalogue names none; then this
    // version becomes the base whatever its kind.
    const bool new_base = kind == ArchiveKind::Base || !document.contains(updater::catalogue::current_base);
    set_heads(document, version, new_base ? std::optional<std::string>(version) : std::nullopt);
    append_step(document, updater::catalogue::versions, step_json(version, step_type(kind), previous_version));
    return to_catalogue_text(document);
}

// Independent refusals are gathered, so a version out of order and a missing file list are
// reported together. An identical republish returns with neither a refusal nor a new catalogue, so
// `republish` has to be looked at as well.
PushPlan plan_push(const std::string& version, BaseRequest base, const FileList& files, const PublishedState& store) {
    PushPlan plan;
    if (auto refused = version_refusal(version)) plan.refusals.push_back(*refused);
    const updater::VersionHistory empty_history;
    const updater::VersionHistory& history = store.history ? *store.history : empty_history;

    // Only a version that passed version_refusal gets here, so an empty one cannot match an empty
    // head.
    if (plan.refusals.empty() && store.history && is_published(history, version)) {
        if (!store.same_version_files) {
            plan.refusals.push_back("The version \"" + version + "\" is already published, and the store holds no file "
                                    "list for it to compare with; publish a new version.");
            return plan;
        }
        // Compares the path, size and digest of every file, so a single changed byte count or
        // digest makes the builds differ.
        plan.republish = *store.same_version_files == files ? Republish::Identical : Republish::Differs;
        if (plan.republish == Republish::Differs) {
            plan.refusals.push_back("The version \"" + version + "\" is already published with other content; players "
                                    "who have it would never get this build. Publish it under a new version.");
        }
        return plan;
    }
    if (plan.refusals.empty() && store.history) {
        if (auto refused = order_refusal(history, store.withdrawn, version)) plan.refusals.push_back(*refused);
    }

    const bool first_push = !store.history;
    // The first push is a base whatever was asked for, as there is nothing to patch from.
    plan.kind = (first_push || base == BaseRequest::Yes) ? ArchiveKind::Base : ArchiveKind::Patch;
    if (plan.kind == ArchiveKind::Patch && !store.latest_files) {
        plan.refusals.push_back("The store holds no file list for its latest version \"" + history.latest_version +
                                "\", so no patch can be made from it; push with --base.");
    }
    if (!plan.refusals.empty()) return plan;

    plan.archive_name = store_name(version, plan.kind);
    // For a base this diff does not decide what is packed; packed_paths takes every file further
    // down. Without an older list, every file counts as added.
    if (store.latest_files) {
        plan.diffed_against = history.latest_version;
        plan.diff = diff_file_lists(*store.latest_files, files);
    } else {
        for (const FileRecord& record : files) plan.diff.added.push_back(record.path);
    }
    if (plan.kind == ArchiveKind::Patch) {
        // Both lists are sorted and share no path, so the result is sorted and without repeats.
        // Removed files are left out, as there is nothing of them to pack.
        std::merge(plan.diff.added.begin(), plan.diff.added.end(), plan.diff.changed.begin(), plan.diff.changed.end(),
                   std::back_inserter(plan.packed_paths));
        // Players left on a withdrawn version get the same archive through a
        // step of their own: it holds what differs from their files too.
        std::set<std::string> packed(plan.packed_paths.begin(), plan.packed_paths.end());
        // A file can be the same in the latest version and the new one and yet differ in the
        // withdrawn one. The diff above misses it, so each held list is compared with the new
        // files on its own. The set drops paths found more than once and keeps them in byte order.
        for (const auto& [held, held_files] : store.stranded_withdrawn) {
            const Diff from_held = diff_file_lists(held_files, files);
            packed.insert(from_held.added.begin(), from_held.added.end());
            packed.insert(from_held.changed.begin(), from_held.changed.end());
            plan.notes.push_back("Players on the withdrawn version \"" + held + "\" get \"" + version +
                                 "\" too: the patch also holds the files that differ from theirs.");
        }
        plan.packed_paths.assign(packed.begin(), packed.end());
    } else {
        for (const FileRecord& record : files) plan.packed_paths.push_back(record.path);
    }
    if (plan.kind == ArchiveKind::Base && !first_push) {
        plan.notes.push_back("A new base: every player on a version before \"" + version +
                             "\" downloads the whole game.");
    }

    // The new step leads on from the latest version, for a base as well as for a patch; only a
    // first push has no version before it.
    const std::optional<std::string> previous =
        first_push ? std::nullopt : std::optional<std::string>(history.latest_version);
    auto catalogue = updated_catalogue(store.catalogue_text, version, plan.kind, previous);
    if (!catalogue) {
        plan.refusals.push_back(catalogue.error());
        return plan;
    }
    // Each stranded version gets its own step to the new version. With 1.2 the latest, 1.3
    // withdrawn and 1.4 pushed as a patch, the catalogue gains the steps 1.2 to 1.4 and 1.3 to
    // 1.4.
    if (plan.kind == ArchiveKind::Patch && !store.stranded_withdrawn.empty()) {
        auto document = parse_json(*catalogue);
        if (!document) {
            plan.refusals.push_back("The store's catalogue cannot be read: " + document.error());
            return plan;
        }
        for (const auto& [held, held_files] : store.stranded_withdrawn) {
            append_step(*document, updater::catalogue::versions, step_json(version, step_type(ArchiveKind::Patch), held));
        }
        catalogue = to_catalogue_text(*document);
    }
    // The launcher's parser reads the very text that would be written, so a catalogue it cannot
    // read stops the push here. By now archive_name, diff and packed_paths are already filled,
    // although the plan is refused.
    auto parsed = updater::parse_version_history(*catalogue);
    if (!parsed) {
        plan.refusals.push_back("The store's catalogue is not one the launcher reads (" + parsed.error() + "); fix it first.");
        return plan;
    }
    plan.new_catalogue_text = std::move(*catalogue);
    plan.new_history = std::move(*parsed);
    return plan;
}

// When `held` is the latest version the loop does not run and the path has no items. run_starts
// holds the index in `items` where each run begins: with 3 the latest, one run through 2 and 3
// gives {0}, while a run to 2 and another to 3 give {0, 1}.
PlayerPath player_path(const std::string& held, const updater::VersionHistory& history) {
    PlayerPath path{held, {}, {}, held == history.latest_version};
    std::string current = held;
    std::set<std::string> run_from;
    // Every run starts where the last one ended; one that starts from a
    // version already started from would repeat itself.
    while (!path.reaches_latest && run_from.insert(current).second) {
        auto items = updater::plan_update(current, history, "");
        // No items means there is no way onward: reaches_latest stays false. Leaving here also
        // guarantees that path.items.back() below has an item to read.
        if (items.empty()) break;
        path.run_starts.push_back(path.items.size());
        for (auto& item : items) {
            // With an empty store address the URL begins with "/"; without that it is the
            // archive's store name, under which path_bytes looks up the size.
            item.url.erase(0, 1);
            path.items.push_back(std::move(item));
        }
        current = path.items.back().version;
        path.reaches_latest = current == history.latest_version;
    }
    return path;
}

// Lists the empty version first, then the others in the catalogue's order. `seen` starts with the
// latest version, so that one is left out, and a version reached by several steps is listed once.
std::vector<std::string> held_versions(const updater::VersionHistory& history) {
    std::vector<std::string> held{""};
    std::set<std::string> seen{"", history.latest_version};
    for (const auto& entry : history.versions) {
        if (seen.insert(entry.version).second) held.push_back(entry.version);
    }
    return held;
}

std::uint64_t path_bytes(const PlayerPath& path, const std::map<std::string, std::uint64_t>& sizes) {
    std::uint64_t total = 0;
    for (const auto& item : path.items) {
        // An archive missing from `sizes` adds nothing, so the total is then a lower bound and not
        // an error. An archive that occurs twice on the path is counted twice.
        const auto found = sizes.find(item.url);
        if (found != sizes.end()) total += found->second;
    }
    return total;
}

}  // namespace orlix::publish
