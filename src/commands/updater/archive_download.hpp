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

inline constexpr const char* not_enough_space_to_download_text = "Not enough free disk space to download the update.";

// The file system of the installation directory keeps at least 64 MiB free:
// an announced length that would leave less fails before the staged file is
// created, and a body that grows past it stops with
// not_enough_space_to_download_text (the part written stays).
// Fails with the HTTP client's text (the request, or the body breaking or
// stalling), "HTTP <code> <reason> fetching <url>" for a status outside 200 to
// 299 (nothing is written then), or the operating system's text when the
// staged file cannot be created or written, or the link text of
// platform/dir_handle.hpp when the staging directory is a link. A partly
// written file stays.
//
// A step whose facts hold its size and growth first needs room for both and
// the 64 MiB, asked just before the request: else "Not enough free disk space
// to install the update: <n> MB needed, <m> MB free." and nothing is sent. A
// step whose facts hold its size and SHA-256 is hashed as it streams and read
// no further than that size; a body that is longer, shorter or other fails
// with "The download of v<version> does not match the catalogue." and its
// staged file is deleted.
Status download_archive(const PlanItem& item, const StagedFile& staged, const CommandContext& context);

}  // namespace orlix::updater
