#pragma once
// Downloads one archive of the plan into the staging directory, streaming it to
// disk chunk by chunk with a "downloading" event after each chunk.

#include <filesystem>

#include "commands/command_context.hpp"
#include "base/result.hpp"
#include "commands/updater/update_plan.hpp"
#include "platform/dir_handle.hpp"

namespace orlix::updater {

// Where the archive goes: `file_name` in the directory `staging_name` below the
// installation directory, both reached through handles and never through a link.
struct StagedFile {
    const platform::DirHandle& install_root;
    std::filesystem::path staging_name;
    std::filesystem::path file_name;
};

// Fails with the HTTP client's text (the request, or the body breaking or
// stalling), "HTTP <code> <reason> fetching <url>" for a status outside 200 to
// 299 (nothing is written then), or the operating system's text when the
// staged file cannot be created or written, or the link text of
// platform/dir_handle.hpp when the staging directory is a link. A partly
// written file stays.
Status download_archive(const PlanItem& item, const StagedFile& staged, const CommandContext& context);

}  // namespace orlix::updater
