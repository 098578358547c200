#pragma once
// Downloads one archive of the plan into the staging directory, streaming it to
// disk chunk by chunk with a "downloading" event after each chunk.

#include <filesystem>

#include "commands/command_context.hpp"
#include "base/result.hpp"
#include "commands/updater/update_plan.hpp"

namespace orlix::updater {

// Fails with the HTTP client's text (the request, or the body breaking or
// stalling), "HTTP <code> <reason> fetching <url>" for a status outside 200 to
// 299 (nothing is written then), or the operating system's text when the
// staged file cannot be created or written. A partly written file stays.
Status download_archive(const PlanItem& item, const std::filesystem::path& staged_file, const CommandContext& context);

}  // namespace orlix::updater
