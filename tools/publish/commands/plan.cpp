#include "tools/publish/commands/plan.hpp"

#include <string>

#include "tools/publish/stores/temp_tree.hpp"

namespace orlix::publish {

namespace fs = std::filesystem;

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

}  // namespace orlix::publish
