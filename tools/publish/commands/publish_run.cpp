/*
 * Turns a store and a build directory into a decided push, packs that decision into an archive,
 * and reports what players would fetch. prepare gathers the catalogue, the stored file lists and
 * the hashed build into one Prepared, or ends early with an Exit. pack must get that same
 * Prepared, since it checks the packed bytes against the hashes taken there. report_paths then
 * walks the catalogue's steps, with sizes from the store and, for the new archive, from the
 * caller. The store is only read here.
 */
#include "tools/publish/commands/publish_run.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include "base/sha256.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/rules/catalogue_writer.hpp"
#include "tools/publish/rules/name_rule.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using updater::ArchiveKind;

// Without a version to compare against, the JSON carries null and the text opens with "New store:
// ". The counts come before the paths: one added and two changed files read "1 added, 2 changed, 0
// removed", then three lines.
void report_diff(Reporter& reporter, const PushPlan& plan) {
    Json line = {{"step", "diff"}, {"against", plan.diffed_against ? Json(*plan.diffed_against) : Json(nullptr)},
                 {"added", plan.diff.added}, {"changed", plan.diff.changed}, {"removed", plan.diff.removed}};
    std::string text = plan.diffed_against ? "Against " + *plan.diffed_against + ": " : std::string("New store: ");
    text += std::to_string(plan.diff.added.size()) + " added, " + std::to_string(plan.diff.changed.size()) +
            " changed, " + std::to_string(plan.diff.removed.size()) + " removed";
    for (const auto& path : plan.diff.added) text += "\n  + " + path;
    for (const auto& path : plan.diff.changed) text += "\n  ~ " + path;
    for (const auto& path : plan.diff.removed) text += "\n  - " + path;
    reporter.step(line, text);
    for (const std::string& note : plan.notes) reporter.step({{"step", "note"}, {"text", note}}, "Note: " + note);
}

// Why the proof cannot rebuild the tree of `version` from the store (an
// archive that made it is gone, or the catalogue no longer says which made
// it), or none when it can.
Result<std::optional<std::string>> cannot_rebuild(const WritableStore& store, const std::string& version,
                                                  const updater::VersionHistory& history,
                                                  const std::vector<updater::VersionEntry>& withdrawn) {
    const auto steps = install_steps(version, history, withdrawn);
    if (!steps) return std::optional<std::string>("the catalogue no longer says how \"" + version + "\" was installed");
    for (const auto& item : *steps) {
        // A failure means the store could not answer, while an absent size means the archive is
        // gone and becomes the reason text. The two must stay apart, because prepare stops the
        // push on an error but only prints a note on a reason.
        auto size = store.size_of(item.url);
        if (!size) return fail("The store's " + item.url + " cannot be checked: " + size.error());
        if (!*size) return std::optional<std::string>("the store no longer holds " + item.url + ", which their version is rebuilt from");
    }
    return std::optional<std::string>();
}

// Each archive's size, the new one's included, for the bytes per path.
std::map<std::string, std::uint64_t> archive_sizes(const WritableStore& store, const PushPlan& plan,
                                                   const std::vector<updater::VersionEntry>& withdrawn,
                                                   std::uint64_t new_archive_bytes) {
    // An archive that cannot be sized is left out of the map rather than failing the report;
    // report_paths then shows it as 0 bytes.
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& held : versions_players_hold(plan.new_history, withdrawn)) {
        for (const auto& item : player_path(held, plan.new_history).items) {
            if (sizes.count(item.url)) continue;
            // The new archive need not be in the store yet, so its size comes from the caller.
            if (item.url == plan.archive_name) {
                sizes[item.url] = new_archive_bytes;
                continue;
            }
            auto size = store.size_of(item.url);
            if (size && *size) sizes[item.url] = **size;
        }
    }
    return sizes;
}

}  // namespace

unsigned thread_count(unsigned requested) {
    if (requested != 0) return requested;
    // hardware_concurrency may return 0 when the count is unknown, and the max turns that into one
    // thread. A request of 6 gives 6; a request of 0 on a machine reporting 16 gives 16.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::variant<Prepared, Exit> prepare(const PublishRequest& request, const WritableStore& store, Reporter& reporter) {
    Prepared prepared;
    auto catalogue = store.read_small(catalogue_name);
    if (!catalogue) return failed(reporter, "The store's catalogue cannot be read: " + catalogue.error());
    prepared.state.catalogue_text = std::move(*catalogue);
    // A store without a catalogue skips this whole block, so plan_push decides from a state
    // without history, withdrawn steps or file lists.
    if (prepared.state.catalogue_text) {
        auto history = updater::parse_version_history(*prepared.state.catalogue_text);
        if (!history) {
            return failed(reporter, "The store's catalogue is not one the launcher reads (" + history.error() + "); fix it first.");
        }
        prepared.state.history = std::move(*history);
        prepared.state.withdrawn = withdrawn_steps(*prepared.state.catalogue_text);
        for (const auto& step : prepared.state.withdrawn) {
            // Skipped are the version being pushed and those the published history already leads
            // to its latest; what remains are withdrawn versions whose players are stuck.
            if (step.version == request.version || player_path(step.version, *prepared.state.history).reaches_latest) continue;
            auto held_files = read_file_list(store, step.version);
            if (!held_files) return failed(reporter, held_files.error());
            // Without a stored file list there is nothing to compare the new build with, so the
            // version is passed over without a note.
            if (!*held_files) continue;
            // The proof walks their step from a tree rebuilt out of the
            // archives that made the version. Where those are gone (pruned
            // by hand, or by a prune that did not keep them), no step can be
            // proven: this push leaves them as they are rather than failing.
            auto why = cannot_rebuild(store, step.version, *prepared.state.history, prepared.state.withdrawn);
            if (!why) return failed(reporter, why.error());
            if (*why) {
                const std::string note = "Players on \"" + step.version + "\" stay stranded: " + **why +
                                         ", so no step from it can be proven and this push offers them none.";
                reporter.step({{"step", "note"}, {"text", note}}, "Note: " + note);
                continue;
            }
            prepared.state.stranded_withdrawn.emplace_back(step.version, std::move(**held_files));
        }
        auto latest = read_file_list(store, prepared.state.history->latest_version);
        if (!latest) return failed(reporter, latest.error());
        prepared.state.latest_files = std::move(*latest);
        // The version is part of the file list's name, so a version the rules refuse is not used
        // to read from the store.
        if (!version_refusal(request.version)) {
            auto same = read_file_list(store, request.version);
            if (!same) return failed(reporter, same.error());
            prepared.state.same_version_files = std::move(*same);
        }
    }

    auto scan = scan_build(request.build);
    if (!scan) return failed(reporter, scan.error());
    prepared.scan = std::move(*scan);
    std::uint64_t bytes = 0;
    for (const BuildFile& file : prepared.scan.files) bytes += file.size;
    reporter.step({{"step", "scan"}, {"files", prepared.scan.files.size()}, {"bytes", bytes}},
                  "Build: " + std::to_string(prepared.scan.files.size()) + " files, " + byte_text(bytes));
    // Refusals from the scan end the run before the build's files are hashed.
    if (!prepared.scan.refusals.empty()) return refused(reporter, prepared.scan.refusals, "The build cannot be published as it stands.");

    auto files = hash_build_files(prepared.scan.files, thread_count(request.threads),
                                  [&](std::uint64_t done) { reporter.progress("hashing", done, bytes); });
    reporter.end_progress();
    if (!files) return failed(reporter, files.error());
    prepared.files = std::move(*files);

    prepared.plan = plan_push(request.version, request.base, prepared.files, prepared.state);
    if (!prepared.plan.refusals.empty()) return refused(reporter, prepared.plan.refusals, "Nothing was published.");
    // An identical republish counts as success: the exit is Done with "unchanged", and the caller
    // gets an Exit instead of a Prepared, so it has nothing to pack.
    if (prepared.plan.republish == Republish::Identical) {
        return finish(reporter, Exit::Done, "unchanged",
                      "The version \"" + request.version + "\" is already published with this content; nothing to do.");
    }
    report_diff(reporter, prepared.plan);
    return prepared;
}

Result<std::vector<zip::ArchivedEntry>> pack(const Prepared& prepared, const fs::path& out, unsigned threads,
                                             Reporter& reporter, const PushSeams& seams) {
    std::vector<zip::ArchiveSource> sources;
    sources.reserve(prepared.plan.packed_paths.size() + 1);
    std::uint64_t total = 0;
    for (const std::string& path : prepared.plan.packed_paths) {
        // The binary search needs the scan's files sorted by path in plain string order, and each
        // packed path must come from that scan, since the match is used as found.
        const auto it = std::lower_bound(prepared.scan.files.begin(), prepared.scan.files.end(), path,
                                         [](const BuildFile& file, const std::string& p) { return file.path < p; });
        sources.push_back({path, it->source});
        total += it->size;
    }
    // The manifest is written from all the build's hashed files, not just the packed ones, so a
    // patch archive with three files still describes the whole tree.
    sources.push_back({"manifest.txt", manifest_text(prepared.files)});
    if (seams.alter_sources) seams.alter_sources(sources);

    zip::WriteOptions options;
    options.threads = threads;
    options.progress = [&](std::uint64_t done, std::uint64_t all) { reporter.progress("packing", done, all); };
    auto entries = zip::write_archive(out, std::move(sources), options);
    reporter.end_progress();
    if (!entries) return entries.failure();
    // The archive holds what was read now; the diff was made from the first read.
    for (const zip::ArchivedEntry& entry : *entries) {
        // An entry without a record of that name is not compared. For the others, a file edited
        // between hashing and packing would otherwise ship bytes that the manifest and the file
        // list do not describe.
        const FileRecord* record = find_record(prepared.files, entry.name);
        if (record && (record->size != entry.size || record->sha256 != to_hex(entry.sha256))) {
            return fail("The build's file \"" + entry.name + "\" changed while the push read it; push again.");
        }
    }
    return entries;
}

void report_archive(Reporter& reporter, const PushPlan& plan, std::uint64_t bytes, std::size_t entries) {
    reporter.step({{"step", "archive"}, {"name", plan.archive_name}, {"kind", step_type(plan.kind)}, {"bytes", bytes},
                   {"entries", entries}},
                  "Archive: " + plan.archive_name + ", " + std::to_string(entries) + " entries, " + byte_text(bytes));
}

void report_paths(Reporter& reporter, const WritableStore& store, const PublishedState& state, const PushPlan& plan,
                  std::uint64_t new_archive_bytes, const updater::VersionHistory* offered) {
    // Sizes are gathered along the plan's history while the loop below may walk `offered`; an
    // archive found only in the latter would show as 0 bytes.
    const auto sizes = archive_sizes(store, plan, state.withdrawn, new_archive_bytes);
    const updater::VersionHistory& history = offered ? *offered : plan.new_history;
    for (const std::string& held : versions_players_hold(history, state.withdrawn)) {
        const PlayerPath path = player_path(held, history);
        Json archives = Json::array();
        // An empty held version stands for a player with nothing installed, who gets a path line
        // but no stranded one.
        std::string text = held.empty() ? std::string("Fresh installation:") : "From " + held + ":";
        for (const auto& item : path.items) {
            const auto size = sizes.count(item.url) ? sizes.at(item.url) : 0;
            Json archive = {{"name", item.url}, {"bytes", size}};
            text += " " + item.url + " (" + byte_text(size);
            if (item.delta) {
                // The delta's size comes from the catalogue entry, not from the store, so it can
                // be shown before the delta archive is published.
                archive["delta"] = {{"name", delta_archive_name(item.version)}, {"bytes", item.delta->members.size}};
                text += "; delta " + byte_text(item.delta->members.size);
            }
            text += ")";
            archives.push_back(std::move(archive));
        }
        const std::uint64_t total = path_bytes(path, sizes);
        text += path.reaches_latest ? ", " + byte_text(total) + " in all" : ", never reaching " + plan.new_history.latest_version;
        reporter.step({{"step", "path"}, {"from", held}, {"archives", archives}, {"bytes", total},
                       {"reaches", path.reaches_latest}},
                      text);
        if (!path.reaches_latest && !held.empty()) {
            const std::string advice = stranded_advice(held, plan.new_history.latest_version);
            reporter.step({{"step", "stranded"}, {"from", held}, {"text", advice}}, "Stranded: " + advice);
        }
    }
}

std::uint64_t file_size_or_zero(const fs::path& path) {
    std::error_code error;
    // The error_code overload does not throw; on failure it returns the largest uintmax_t value,
    // which must not reach a report as a size.
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace orlix::publish
