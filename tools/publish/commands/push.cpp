/*
 * Publishes one version from start to end: under the store's lock it decides, packs, makes the
 * delta and proves the result, and only then publishes. The new archives stay local scratch files
 * until the proof has walked the new catalogue over them. Files go out in a fixed order, archive,
 * delta, file list and last the catalogue, so an interruption leaves files that the new catalogue
 * has not yet announced. A repeated push of the same build accepts those, because identical files
 * count as published.
 */
#include "tools/publish/commands/push.hpp"

#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "commands/updater/catalogue_members.hpp"
#include "commands/updater/update_plan.hpp"
#include "platform/exclusive_file.hpp"
#include "tools/publish/commands/catalogue_publish.hpp"
#include "tools/publish/commands/step_delta.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/rules/catalogue_writer.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/stores/store_lock.hpp"
#include "tools/publish/trees/proof.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// Callers recognise this case by comparing the error with this exact text, which decides between a
// refusal and a failure. An error reworded on its way out of publish_exclusive would turn the
// refusal into a failure.
std::string stranded_text(const std::string& name) {
    return "The store already holds " + name + " with other content, though its catalogue does not offer it (left "
           "by an interrupted push of another build?). Caches may hold it: publish under a new version, or delete it "
           "after making sure nobody fetched it.";
}

// Publishes a finished local file exclusively; a file already there from an
// interrupted run of the same push is accepted when it is byte-equal.
Result<bool> publish_exclusive(const WritableStore& store, const fs::path& local, const std::string& name) {
    // True means this call created the file, false that an identical one was there already. The
    // bytes are compared only once the name turns out to be taken.
    auto published = store.publish_new(local, name);
    if (!published) return published.failure();
    if (*published == platform::Created::Yes) return true;
    auto same = store.same_as_local(local, name);
    if (!same) return same.failure();
    if (*same) return false;
    return fail(stranded_text(name));
}

Status write_local(const fs::path& path, std::string_view text) {
    std::error_code ignored;
    // Exclusive creation fails on an existing file, so a leftover goes first. The removal's own
    // error can be dropped: if the file is still there, the creation below reports it.
    fs::remove(path, ignored);
    auto created = platform::create_file_exclusively(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!created) return created.failure();
    return Ok{};
}

}  // namespace

Exit run_push(const PublishRequest& request, const WritableStore& store, Reporter& reporter,
              const CommandContext& context, const PushSeams& seams) {
    // Held until run_push returns, so among runs that take this lock, the catalogue read below is
    // still the current one when the new one is written.
    auto lock = StoreLock::take(store);
    if (!lock) return failed(reporter, lock.error());
    // A signed store is not built for and then refused at the end.
    auto live = store.read_small(catalogue_name);
    if (!live) return failed(reporter, "The store's catalogue cannot be read: " + live.error());
    auto unsigned_refused = signing_refusal(store, *live, request.signing);
    if (!unsigned_refused) return failed(reporter, unsigned_refused.error());
    if (*unsigned_refused) return refused(reporter, {**unsigned_refused}, "Nothing was published.");
    auto outcome = prepare(request, store, reporter);
    if (auto* exit = std::get_if<Exit>(&outcome)) return *exit;
    const Prepared& prepared = std::get<Prepared>(outcome);
    const PushPlan& plan = prepared.plan;
    const unsigned threads = thread_count(request.threads);

    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    // Declared after the lock and so destroyed before it, on each return below.
    ScratchGuard scratch_guard(store);
    const fs::path archive = *scratch / "archive.zip";
    auto entries = pack(prepared, archive, threads, reporter, seams);
    if (!entries) return failed(reporter, entries.error());
    const std::uint64_t archive_bytes = file_size_or_zero(archive);
    report_archive(reporter, plan, archive_bytes, entries->size());

    const fs::path delta_file = *scratch / "delta.zip";
    const std::string delta_name = delta_archive_name(request.version);
    // Without an error or a refusal, `offered` may still be empty; the push then goes on without a
    // delta, and the branches on `delta` below are skipped.
    auto made = make_step_delta(request, prepared, store, archive, delta_file, threads, reporter, context);
    if (!made) return failed(reporter, made.error());
    if (made->refusal) return refused(reporter, {*made->refusal}, "Nothing was published.");
    const std::optional<DeltaArchive> delta = std::move(made->offered);
    if (delta && seams.alter_delta) seams.alter_delta(delta_file);
    // The catalogue as it will be written: the proof walks the delta road
    // the step announces.
    auto document = catalogue_with_delta(prepared, request.version, delta);
    if (!document) return failed(reporter, document.error());
    // The document is turned into text and parsed back, so the proof and the path report work on
    // what a reader of the catalogue gets rather than on the plan's own history.
    auto offered = updater::parse_version_history(to_catalogue_text(*document));
    if (!offered) return failed(reporter, "The new catalogue cannot be read: " + offered.error());
    report_paths(reporter, store, prepared.state, plan, archive_bytes, &*offered);

    ProofInput proof{*offered, prepared.files, request.version,
                           [&](const std::string& name) -> Result<fs::path> {
                               // The new archives exist as scratch files before they are
                               // published, so their names lead there; other names are looked up
                               // in the store.
                               if (name == plan.archive_name) return archive;
                               if (delta && name == delta_name) return delta_file;
                               return store.local_archive(name);
                           },
                           *scratch, threads, {}, prepared.state.withdrawn};
    // Players on a withdrawn version that the new catalogue moves on are proven too.
    for (const auto& step : prepared.state.withdrawn) {
        // A withdrawn version that the plan leaves short of the latest is not added, since it has
        // no complete path to prove.
        if (player_path(step.version, plan.new_history).reaches_latest) proof.also_held.push_back(step.version);
    }
    auto proven = prove_catalogue(proof, context, [&](const ProvenPath& path) {
        reporter.step(proven_json(path), proven_text(path));
    });
    reporter.end_progress();
    // No archive has been published yet, so a failed proof ends in a refusal with the catalogue as
    // it was.
    if (!proven) return refused(reporter, {proven.error()}, "Nothing was published.");

    const auto published_step = [&](const std::string& name, bool created) {
        reporter.step({{"step", "publish"}, {"name", name}, {"result", created ? "created" : "already there"}},
                      "Published " + name + (created ? "" : " (already there, identical, from an interrupted push)"));
    };
    auto archive_published = publish_exclusive(store, archive, plan.archive_name);
    if (!archive_published) {
        const bool stranded = archive_published.error() == stranded_text(plan.archive_name);
        return stranded ? refused(reporter, {archive_published.error()}, "Nothing was published.")
                        : failed(reporter, archive_published.error());
    }
    published_step(plan.archive_name, *archive_published);
    if (delta) {
        auto delta_published = publish_exclusive(store, delta_file, delta_name);
        if (!delta_published) {
            const bool stranded = delta_published.error() == stranded_text(delta_name);
            return stranded ? refused(reporter, {delta_published.error()}, "Nothing was published.")
                            : failed(reporter, delta_published.error());
        }
        published_step(delta_name, *delta_published);
    }
    if (seams.stop_after && seams.stop_after(PublishStep::Archive)) return failed(reporter, "stopped after the archive");

    const std::string list_name = file_list_name(request.version);
    const fs::path list_file = *scratch / "files.txt";
    if (auto written = write_local(list_file, file_list_text(prepared.files)); !written) {
        return failed(reporter, written.error());
    }
    // The list goes out before the catalogue names the version, because a later prepare reads the
    // latest version's list from the store.
    auto list_published = publish_exclusive(store, list_file, list_name);
    if (!list_published) {
        // The archive is out by now, so this refusal speaks only of the catalogue.
        const bool stranded = list_published.error() == stranded_text(list_name);
        return stranded ? refused(reporter, {list_published.error()}, "The catalogue was not changed.")
                        : failed(reporter, list_published.error());
    }
    published_step(list_name, *list_published);
    if (seams.stop_after && seams.stop_after(PublishStep::FileList)) return failed(reporter, "stopped after the file list");

    // Every archive a player will be sent is in the store before the catalogue names it.
    std::set<std::string> checked;
    // The walk covers older archives as well as the new ones, so one that has gone from the store
    // stops the push here instead of being offered to players.
    for (const auto& held : held_versions(*offered)) {
        for (const auto& item : player_path(held, *offered).items) {
            std::vector<std::string> names{item.url};
            if (item.delta) names.push_back(delta_archive_name(item.version));
            for (const std::string& name : names) {
                // insert reports false for a name already seen, so an archive shared by ten held
                // versions is sized once.
                if (!checked.insert(name).second) continue;
                auto size = store.size_of(name);
                if (!size) return failed(reporter, "The store's " + name + " cannot be checked: " + size.error());
                if (!*size) {
                    return failed(reporter, "The store has no archive " + name +
                                                ", which the new catalogue offers; the catalogue was not changed.");
                }
            }
        }
    }
    // The catalogue text that prepare read goes along with the new document, which is moved from
    // here and must not be used afterwards.
    auto written = publish_catalogue(store, {prepared.state.catalogue_text, std::move(*document), std::nullopt},
                                     request.signing, *scratch, reporter);
    if (!written) return failed(reporter, written.error());
    const std::string signing = signing_summary(request.signing);
    // A channel goes through the same steps as the live store; the cast only picks the closing
    // text.
    if (dynamic_cast<const ChannelStore*>(&store)) {
        return finish(reporter, Exit::Done, "ok",
                      "Version \"" + request.version + "\" is published in " + store.describe() +
                          "; players do not see it." + signing);
    }
    return finish(reporter, Exit::Done, "ok", "Version \"" + request.version + "\" is live." + signing);
}

}  // namespace orlix::publish
