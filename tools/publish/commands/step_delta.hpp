#pragma once
// The delta archive of the step a push, a revert or a plan makes, and the
// catalogue that announces it: one road for all three, so that the bytes a
// plan reports are the bytes the push publishes.

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/command_context.hpp"
#include "tools/publish/commands/publish_run.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/stores/store.hpp"
#include "tools/publish/trees/delta_archive.hpp"

namespace orlix::publish {

// The delta archive made and offered, or why the step cannot be made at all
// (a refusal: the previous build is not the published version, or the store
// cannot rebuild it). Neither for a step that is no patch against a
// published version, or whose delta archive is no smaller than its patch
// archive.
struct DeltaOutcome {
    std::optional<DeltaArchive> offered;
    std::optional<std::string> refusal;
};

// Writes the step's delta archive to `out` (its deltas in a folder beside
// it), made against `request.previous_build`, checked first, or else the
// previous version rebuilt from the store's archives in a temporary
// directory of the tool's own, and reports the "delta" line.
// `patch_archive` is the step's packed patch archive.
Result<DeltaOutcome> make_step_delta(const PublishRequest& request, const Prepared& prepared, const WritableStore& store,
                                     const std::filesystem::path& patch_archive, const std::filesystem::path& out,
                                     unsigned threads, Reporter& reporter, const CommandContext& context);

// The plan's new catalogue, its new step announcing `delta` where one is offered.
Result<Json> catalogue_with_delta(const Prepared& prepared, const std::string& version,
                                  const std::optional<DeltaArchive>& delta);

}  // namespace orlix::publish
