/*
 * Plans or performs the publication of one build into a store, where the catalogue decides which
 * archives a player is sent. Both entry points begin with the same preparation, which reads the
 * store, scans and hashes the build and settles on a push plan, or ends the run early with an exit
 * status. Packing then writes the archive from that plan and checks it against the hashes. A plan
 * stops after reporting sizes and paths. A push goes on under the store's lock to prove the new
 * catalogue, then writes the archive, the file list and, last, the catalogue, so an interruption
 * before the last step leaves the old catalogue in force.
 */
#include "tools/publish/publish_run.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <variant>

#include "base/sha256.hpp"
#include "platform/exclusive_file.hpp"
#include "tools/publish/build_scan.hpp"
#include "tools/publish/catalogue_views.hpp"
#include "tools/publish/channel_store.hpp"
#include "tools/publish/store_commands.hpp"
#include "tools/publish/name_rule.hpp"
#include "tools/publish/proof.hpp"
#include "tools/publish/store_lock.hpp"
#include "tools/publish/store_read.hpp"
#include "tools/publish/temp_tree.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using updater::ArchiveKind;

// What a successful prepare hands to run_plan and run_push. The scan keeps where each file lies on
// disk, while the file list keeps the sizes and hashes that the plan, the manifest and the check
// after packing rest on.
struct Prepared {
    PublishedState state;
    BuildScan scan;
    FileList files;
    PushPlan plan;
};

// Zero asks for the machine's own count. hardware_concurrency may itself return 0 when it cannot
// tell, so the result is raised to at least 1.
unsigned thread_count(unsigned requested) {
    if (requested != 0) return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string kind_name(ArchiveKind kind) { return kind == ArchiveKind::Base ? "base" : "patch"; }

// Reports the plan's changes once as JSON and once as text, then its notes. With one file added
// and two removed against 1.2, the text is "Against 1.2: 1 added, 0 changed, 2 removed" followed
// by three lines marked + and -. With no version to compare to, "against" is null and the text
// says "New store".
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
    // Missing steps are an answer, not an error: the reason comes back as a value, and the caller
    // turns it into a note and goes on.
    const auto steps = install_steps(version, history, withdrawn);
    if (!steps) return std::optional<std::string>("the catalogue no longer says how \"" + version + "\" was installed");
    for (const auto& item : *steps) {
        auto size = store.size_of(item.url);
        // The size has two layers. A failed result means the store could not be asked, which must
        // not pass for a missing archive; an empty value inside a good result means the archive is
        // not there.
        if (!size) return fail("The store's " + item.url + " cannot be checked: " + size.error());
        if (!*size) return std::optional<std::string>("the store no longer holds " + item.url + ", which their version is rebuilt from");
    }
    return std::optional<std::string>();
}

// Reads the store and the build and decides; an Exit when it ends there (a
// failure, a refusal, or an identical republish).
std::variant<Prepared, Exit> prepare(const PublishRequest& request, const WritableStore& store, Reporter& reporter) {
    Prepared prepared;
    // A store without a catalogue gives an empty value rather than a failure. The whole block
    // below is then skipped, and the plan is made from a state with no history.
    auto catalogue = store.read_small(catalogue_name);
    if (!catalogue) return failed(reporter, "The store's catalogue cannot be read: " + catalogue.error());
    prepared.state.catalogue_text = std::move(*catalogue);
    if (prepared.state.catalogue_text) {
        // An unreadable catalogue ends the run here, because the new catalogue is planned from
        // this history.
        auto history = updater::parse_version_history(*prepared.state.catalogue_text);
        if (!history) {
            return failed(reporter, "The store's catalogue is not one the launcher reads (" + history.error() + "); fix it first.");
        }
        prepared.state.history = std::move(*history);
        prepared.state.withdrawn = withdrawn_steps(*prepared.state.catalogue_text);
        for (const auto& step : prepared.state.withdrawn) {
            // Only withdrawn versions whose players the present catalogue leaves stuck need their
            // files read. Say 1.4 is withdrawn, has no path to the latest version, and 1.5 is
            // being pushed: the file list of 1.4 is loaded for the plan. If 1.4 already reaches
            // the latest version, or is itself the version being pushed, it is passed over.
            if (step.version == request.version || player_path(step.version, *prepared.state.history).reaches_latest) continue;
            auto held_files = read_file_list(store, step.version);
            if (!held_files) return failed(reporter, held_files.error());
            // Without a stored file list there is nothing to compare the build with, so the
            // version is left out without a note.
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
            // Reached only when the file list exists and every archive needed to rebuild the
            // version is still in the store.
            prepared.state.stranded_withdrawn.emplace_back(step.version, std::move(**held_files));
        }
        auto latest = read_file_list(store, prepared.state.history->latest_version);
        if (!latest) return failed(reporter, latest.error());
        prepared.state.latest_files = std::move(*latest);
        // A version name that the naming rule refuses is not used to look anything up in the
        // store; the files of the same version then stay unset.
        if (!version_refusal(request.version)) {
            auto same = read_file_list(store, request.version);
            if (!same) return failed(reporter, same.error());
            prepared.state.same_version_files = std::move(*same);
        }
    }

    auto scan = scan_build(request.build);
    if (!scan) return failed(reporter, scan.error());
    prepared.scan = std::move(*scan);
    // The total serves the scan report and is also the end value of the hashing progress.
    std::uint64_t bytes = 0;
    for (const BuildFile& file : prepared.scan.files) bytes += file.size;
    reporter.step({{"step", "scan"}, {"files", prepared.scan.files.size()}, {"bytes", bytes}},
                  "Build: " + std::to_string(prepared.scan.files.size()) + " files, " + byte_text(bytes));
    // Refusals found by the scan end the run before the slow work of hashing begins.
    if (!prepared.scan.refusals.empty()) return refused(reporter, prepared.scan.refusals, "The build cannot be published as it stands.");

    auto files = hash_build_files(prepared.scan.files, thread_count(request.threads),
                                  [&](std::uint64_t done) { reporter.progress("hashing", done, bytes); });
    // The progress display is closed before the result is looked at, so that a failure message
    // does not land in the middle of it.
    reporter.end_progress();
    if (!files) return failed(reporter, files.error());
    prepared.files = std::move(*files);

    // The decision uses only what was gathered above: the hashes of the build and the state read
    // from the store.
    prepared.plan = plan_push(request.version, request.base, prepared.files, prepared.state);
    if (!prepared.plan.refusals.empty()) return refused(reporter, prepared.plan.refusals, "Nothing was published.");
    // An identical republish counts as success but still returns an Exit, so neither caller packs
    // or writes anything.
    if (prepared.plan.republish == Republish::Identical) {
        return finish(reporter, Exit::Done, "unchanged",
                      "The version \"" + request.version + "\" is already published with this content; nothing to do.");
    }
    report_diff(reporter, prepared.plan);
    return prepared;
}

// Writes the planned files and a manifest into one archive at the given path, then compares what
// was really written with the hashes taken in prepare. Both the plan and the push use it, so the
// sizes a plan reports come from a real archive.
Result<std::vector<zip::ArchivedEntry>> pack(const Prepared& prepared, const fs::path& out, unsigned threads,
                                             Reporter& reporter, const PushSeams& seams) {
    std::vector<zip::ArchiveSource> sources;
    sources.reserve(prepared.plan.packed_paths.size() + 1);
    std::uint64_t total = 0;
    for (const std::string& path : prepared.plan.packed_paths) {
        // The binary search needs the scanned files sorted by path, and the result is used
        // directly, so every packed path must come from this same scan.
        const auto it = std::lower_bound(prepared.scan.files.begin(), prepared.scan.files.end(), path,
                                         [](const BuildFile& file, const std::string& p) { return file.path < p; });
        sources.push_back({path, it->source});
        total += it->size;
    }
    // The manifest is made from the whole build's file list, not just from the packed paths, so a
    // patch carries the full list too.
    sources.push_back({"manifest.txt", manifest_text(prepared.files)});
    // The hook runs after all sources, the manifest included, are in place and before anything is
    // written, so it can change any of them.
    if (seams.alter_sources) seams.alter_sources(sources);

    zip::WriteOptions options;
    options.threads = threads;
    options.progress = [&](std::uint64_t done, std::uint64_t all) { reporter.progress("packing", done, all); };
    auto entries = zip::write_archive(out, std::move(sources), options);
    reporter.end_progress();
    if (!entries) return entries.failure();
    // The archive holds what was read now; the diff was made from the first read.
    for (const zip::ArchivedEntry& entry : *entries) {
        // The manifest and other entries without a record in the build's list are passed over. The
        // record holds its hash as hex text and the archive entry as raw bytes, hence the
        // conversion before comparing.
        const FileRecord* record = find_record(prepared.files, entry.name);
        if (record && (record->size != entry.size || record->sha256 != to_hex(entry.sha256))) {
            return fail("The build's file \"" + entry.name + "\" changed while the push read it; push again.");
        }
    }
    return entries;
}

// Each archive's size, the new one's included, for the bytes per path.
std::map<std::string, std::uint64_t> archive_sizes(const WritableStore& store, const PushPlan& plan,
                                                   const std::vector<updater::VersionEntry>& withdrawn,
                                                   std::uint64_t new_archive_bytes) {
    // Keyed by archive name. Paths of different versions often share archives, so a size already
    // found is not asked for again.
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& held : versions_players_hold(plan.new_history, withdrawn)) {
        for (const auto& item : player_path(held, plan.new_history).items) {
            if (sizes.count(item.url)) continue;
            // The new archive is not in the store at this point, so its size comes from the local
            // file.
            if (item.url == plan.archive_name) {
                sizes[item.url] = new_archive_bytes;
                continue;
            }
            auto size = store.size_of(item.url);
            // A size that cannot be had is left out instead of failing the run, since these
            // numbers only feed the report.
            if (size && *size) sizes[item.url] = **size;
        }
    }
    return sizes;
}

// The entry count includes the manifest added by pack, so three packed paths are reported as four
// entries.
void report_archive(Reporter& reporter, const PushPlan& plan, std::uint64_t bytes, std::size_t entries) {
    reporter.step({{"step", "archive"}, {"name", plan.archive_name}, {"kind", kind_name(plan.kind)}, {"bytes", bytes},
                   {"entries", entries}},
                  "Archive: " + plan.archive_name + ", " + std::to_string(entries) + " entries, " + byte_text(bytes));
}

// Shows what each group of players would download under the new catalogue. An empty held version
// stands for a fresh installation.
void report_paths(Reporter& reporter, const WritableStore& store, const PublishedState& state, const PushPlan& plan,
                  std::uint64_t new_archive_bytes) {
    const auto sizes = archive_sizes(store, plan, state.withdrawn, new_archive_bytes);
    for (const std::string& held : versions_players_hold(plan.new_history, state.withdrawn)) {
        const PlayerPath path = player_path(held, plan.new_history);
        Json archives = Json::array();
        std::string text = held.empty() ? std::string("Fresh installation:") : "From " + held + ":";
        for (const auto& item : path.items) {
            // An archive missing from the size map is shown with 0 bytes.
            const auto size = sizes.count(item.url) ? sizes.at(item.url) : 0;
            archives.push_back({{"name", item.url}, {"bytes", size}});
            text += " " + item.url + " (" + byte_text(size) + ")";
        }
        const std::uint64_t total = path_bytes(path, sizes);
        text += path.reaches_latest ? ", " + byte_text(total) + " in all" : ", never reaching " + plan.new_history.latest_version;
        reporter.step({{"step", "path"}, {"from", held}, {"archives", archives}, {"bytes", total},
                       {"reaches", path.reaches_latest}},
                      text);
        // Advice is given only for an installed version that cannot reach the latest one; a fresh
        // installation has no version to advise about.
        if (!path.reaches_latest && !held.empty()) {
            const std::string advice = stranded_advice(held, plan.new_history.latest_version);
            reporter.step({{"step", "stranded"}, {"from", held}, {"text", advice}}, "Stranded: " + advice);
        }
    }
}

// Does not throw: any error gives 0. That lets run_plan ask for the size before it knows whether
// packing succeeded.
std::uint64_t file_size_or_zero(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// run_push compares error messages with this text to tell a refusal from a plain failure. The same
// name must therefore always give exactly the same words, and publish_exclusive must return them
// unaltered.
std::string stranded_text(const std::string& name) {
    return "The store already holds " + name + " with other content, though its catalogue does not offer it (left "
           "by an interrupted push of another build?). Caches may hold it: publish under a new version, or delete it "
           "after making sure nobody fetched it.";
}

// Publishes a finished local file exclusively; a file already there from an
// interrupted run of the same push is accepted when it is byte-equal.
Result<bool> publish_exclusive(const WritableStore& store, const fs::path& local, const std::string& name) {
    // The attempt to create comes first and the comparison only once the name proves taken,
    // because a check made beforehand could be outdated by the time of the write. The result is
    // true when the file was created now and false when an identical one was already there.
    auto published = store.publish_new(local, name);
    if (!published) return published.failure();
    if (*published == platform::Created::Yes) return true;
    auto same = store.same_as_local(local, name);
    if (!same) return same.failure();
    if (*same) return false;
    return fail(stranded_text(name));
}

// Removes a leftover first, because the exclusive creation does not accept an existing file. An
// error from the removal can be ignored: if the old file is still there, the creation reports it.
Status write_local(const fs::path& path, std::string_view text) {
    std::error_code ignored;
    fs::remove(path, ignored);
    auto created = platform::create_file_exclusively(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!created) return created.failure();
    return Ok{};
}

}  // namespace

// Goes through the same preparation and packing as a push, but takes no lock, runs no proof and
// writes its archive outside the store.
Exit run_plan(const PublishRequest& request, const WritableStore& store, Reporter& reporter) {
    auto outcome = prepare(request, store, reporter);
    if (auto* exit = std::get_if<Exit>(&outcome)) return *exit;
    const Prepared& prepared = std::get<Prepared>(outcome);

    // Packed in a directory of its own that nobody else can enter, gone when the plan ends.
    auto scratch = TempTree::make("orlix-publish-plan-");
    if (!scratch) return failed(reporter, scratch.error());
    const fs::path temp = scratch->path() / "archive.zip";
    auto entries = pack(prepared, temp, thread_count(request.threads), reporter, {});
    const std::uint64_t bytes = file_size_or_zero(temp);
    if (!entries) return failed(reporter, entries.error());
    report_archive(reporter, prepared.plan, bytes, entries->size());
    report_paths(reporter, store, prepared.state, prepared.plan, bytes);
    return finish(reporter, Exit::Done, "ok", "Plan only: nothing was written.");
}

// The order of the steps carries the guarantees: everything that can be refused by the plan or the
// proof is settled before the first file is published, and the catalogue is replaced only after
// the files it relies on are in place.
Exit run_push(const PublishRequest& request, const WritableStore& store, Reporter& reporter,
              const CommandContext& context, const PushSeams& seams) {
    // Taken before the catalogue is read and held until the function returns, so that the decision
    // and the write based on it fall under one lock.
    auto lock = StoreLock::take(store);
    if (!lock) return failed(reporter, lock.error());
    auto outcome = prepare(request, store, reporter);
    if (auto* exit = std::get_if<Exit>(&outcome)) return *exit;
    const Prepared& prepared = std::get<Prepared>(outcome);
    const PushPlan& plan = prepared.plan;
    const unsigned threads = thread_count(request.threads);

    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    // Declared after the lock, so it is destroyed before the lock is, on every return below.
    ScratchGuard scratch_guard(store);
    const fs::path archive = *scratch / "archive.zip";
    auto entries = pack(prepared, archive, threads, reporter, seams);
    if (!entries) return failed(reporter, entries.error());
    const std::uint64_t archive_bytes = file_size_or_zero(archive);
    report_archive(reporter, plan, archive_bytes, entries->size());
    report_paths(reporter, store, prepared.state, plan, archive_bytes);

    ProofInput proof{plan.new_history, prepared.files, request.version,
                           [&](const std::string& name) -> Result<fs::path> {
                               // The proof runs before anything is published, so the new archive
                               // is served from the scratch directory and every other one through
                               // the store.
                               if (name == plan.archive_name) return archive;
                               return store.local_archive(name);
                           },
                           *scratch, threads, {}, prepared.state.withdrawn};
    // Players on a withdrawn version that the new catalogue moves on are proven too.
    for (const auto& step : prepared.state.withdrawn) {
        if (player_path(step.version, plan.new_history).reaches_latest) proof.also_held.push_back(step.version);
    }
    auto proven = prove_catalogue(proof, context, [&](const ProvenPath& path) {
        reporter.step({{"step", "proof"}, {"from", path.held}, {"walked", path.own_tree}},
                      std::string("Proven: ") + (path.held.empty() ? "fresh installation" : "from " + path.held) +
                          (path.own_tree ? "" : " (on the fresh installation's way)"));
    });
    reporter.end_progress();
    // A failed proof is a refusal, not a failure: the push ends here with the store's published
    // files untouched.
    if (!proven) return refused(reporter, {proven.error()}, "Nothing was published.");

    const auto published_step = [&](const std::string& name, bool created) {
        reporter.step({{"step", "publish"}, {"name", name}, {"result", created ? "created" : "already there"}},
                      "Published " + name + (created ? "" : " (already there, identical, from an interrupted push)"));
    };
    // If a run stopped after this step, repeating the push finds the archive already there and
    // continues, provided the newly packed bytes are equal. Different bytes under the same name
    // are refused.
    auto archive_published = publish_exclusive(store, archive, plan.archive_name);
    if (!archive_published) {
        const bool stranded = archive_published.error() == stranded_text(plan.archive_name);
        return stranded ? refused(reporter, {archive_published.error()}, "Nothing was published.")
                        : failed(reporter, archive_published.error());
    }
    published_step(plan.archive_name, *archive_published);
    // The hook ends the push as an interruption would, with the archive in the store and the old
    // catalogue still in force.
    if (seams.stop_after && seams.stop_after(PublishStep::Archive)) return failed(reporter, "stopped after the archive");

    // Later pushes read this list to compare their build with this version, so it must be in the
    // store before the catalogue names the version.
    const std::string list_name = file_list_name(request.version);
    const fs::path list_file = *scratch / "files.txt";
    if (auto written = write_local(list_file, file_list_text(prepared.files)); !written) {
        return failed(reporter, written.error());
    }
    auto list_published = publish_exclusive(store, list_file, list_name);
    if (!list_published) {
        const bool stranded = list_published.error() == stranded_text(list_name);
        // The summary differs from the one for the archive because by now the archive has been
        // published; only the catalogue is still as it was.
        return stranded ? refused(reporter, {list_published.error()}, "The catalogue was not changed.")
                        : failed(reporter, list_published.error());
    }
    published_step(list_name, *list_published);
    if (seams.stop_after && seams.stop_after(PublishStep::FileList)) return failed(reporter, "stopped after the file list");

    // Every archive a player will be sent is in the store before the catalogue names it.
    std::set<std::string> checked;
    for (const auto& held : held_versions(plan.new_history)) {
        for (const auto& item : player_path(held, plan.new_history).items) {
            // Several paths can lead through the same archive, so each name is looked up in the
            // store just once.
            if (!checked.insert(item.url).second) continue;
            auto size = store.size_of(item.url);
            if (!size) return failed(reporter, "The store's " + item.url + " cannot be checked: " + size.error());
            if (!*size) {
                return failed(reporter, "The store has no archive " + item.url +
                                            ", which the new catalogue offers; the catalogue was not changed.");
            }
        }
    }
    // This is the step that changes what players are offered. The store receives the catalogue
    // text read at the start, empty for a new store, together with the new text.
    if (auto replaced = store.replace_catalogue(prepared.state.catalogue_text, plan.new_catalogue_text); !replaced) {
        return failed(reporter, replaced.error());
    }
    reporter.step({{"step", "catalogue"}, {"name", std::string(catalogue_name)},
                   {"latestVersion", plan.new_history.latest_version}, {"currentBase", plan.new_history.current_base}},
                  "Published " + std::string(catalogue_name) + ": latestVersion " + plan.new_history.latest_version +
                      ", currentBase " + plan.new_history.current_base);
    // A push to a channel ends with the same exit status as one to the live catalogue; only the
    // closing message differs, since players do not see a channel's version.
    if (dynamic_cast<const ChannelStore*>(&store)) {
        return finish(reporter, Exit::Done, "ok",
                      "Version \"" + request.version + "\" is published in " + store.describe() + "; players do not see it.");
    }
    return finish(reporter, Exit::Done, "ok", "Version \"" + request.version + "\" is live.");
}

}  // namespace orlix::publish
