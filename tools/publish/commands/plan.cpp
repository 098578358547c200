#include "tools/publish/commands/plan.hpp"

#include <string>
#include <system_error>

#include "platform/exclusive_file.hpp"

namespace orlix::publish {

namespace fs = std::filesystem;

Exit run_plan(const PublishRequest& request, const WritableStore& store, Reporter& reporter) {
    auto outcome = prepare(request, store, reporter);
    if (auto* exit = std::get_if<Exit>(&outcome)) return *exit;
    const Prepared& prepared = std::get<Prepared>(outcome);

    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error) /
                          ("orlix-publish-plan-" + std::to_string(platform::current_process_id()) + ".zip");
    if (error) return failed(reporter, "No temporary directory for the plan's archive: " + error.message());
    auto entries = pack(prepared, temp, thread_count(request.threads), reporter, {});
    const std::uint64_t bytes = file_size_or_zero(temp);
    fs::remove(temp, error);
    if (!entries) return failed(reporter, entries.error());
    report_archive(reporter, prepared.plan, bytes, entries->size());
    report_paths(reporter, store, prepared.state, prepared.plan, bytes);
    return finish(reporter, Exit::Done, "ok", "Plan only: nothing was written.");
}

}  // namespace orlix::publish
