/*
 * Runs a push up to the point of writing and reports what it would give. The archive and the
 * step's delta are really built, in a scratch directory, because their sizes cannot be known
 * otherwise. The order matters: the delta is made from the packed archive, and the catalogue needs
 * the delta before the paths can be reported.
 */
#include "tools/publish/commands/plan.hpp"

#include <string>

#include "commands/updater/version_catalogue.hpp"
#include "tools/publish/commands/step_delta.hpp"
#include "tools/publish/rules/catalogue_writer.hpp"
#include "tools/publish/stores/temp_tree.hpp"

namespace orlix::publish {

namespace fs = std::filesystem;

Exit run_plan(const PublishRequest& request, const WritableStore& store, Reporter& reporter,
              const CommandContext& context) {
    auto outcome = prepare(request, store, reporter);
    // An Exit here means that prepare has already decided how the run ends, so it is passed on
    // unchanged.
    if (auto* exit = std::get_if<Exit>(&outcome)) return *exit;
    const Prepared& prepared = std::get<Prepared>(outcome);
    const unsigned threads = thread_count(request.threads);

    // Packed in a directory of its own that nobody else can enter, gone when the plan ends.
    auto scratch = TempTree::make("orlix-publish-plan-");
    if (!scratch) return failed(reporter, scratch.error());
    const fs::path temp = scratch->path() / "archive.zip";
    auto entries = pack(prepared, temp, threads, reporter, {});
    const std::uint64_t bytes = file_size_or_zero(temp);
    if (!entries) return failed(reporter, entries.error());
    report_archive(reporter, prepared.plan, bytes, entries->size());

    // The delta archive as the push would make it, so each path shows its bytes.
    auto made = make_step_delta(request, prepared, store, temp, scratch->path() / "delta.zip", threads, reporter,
                                context);
    if (!made) return failed(reporter, made.error());
    if (made->refusal) return refused(reporter, {*made->refusal}, "Nothing was published.");
    auto document = catalogue_with_delta(prepared, request.version, made->offered);
    if (!document) return failed(reporter, document.error());
    // The new catalogue goes through its text form and the updater's own parser, so the paths are
    // worked out from what a reader of the published text would get.
    auto offered = updater::parse_version_history(to_catalogue_text(*document));
    if (!offered) return failed(reporter, "The new catalogue cannot be read: " + offered.error());
    report_paths(reporter, store, prepared.state, prepared.plan, bytes, &*offered);
    return finish(reporter, Exit::Done, "ok", "Plan only: nothing was written.");
}

}  // namespace orlix::publish
