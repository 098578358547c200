#pragma once
// The clean-up after an archive: delete the files that the game's file list no
// longer names.

#include <filesystem>

#include "base/result.hpp"
#include "commands/updater/keep_set.hpp"

namespace orlix::updater {

struct CleanupScope {
    const KeepSet& keep;
    std::filesystem::path staging_dir;   // never entered
    std::filesystem::path version_file;  // version.txt of the installation directory: kept
    std::filesystem::path manifest_file; // manifest.txt of the installation directory: kept
};

// Walks `dir` without following links or junctions: deletes every file that is
// neither kept nor one of the two records, and removes directories that end up
// empty (a failure to remove one is ignored). Fails with the operating system's
// text when a directory cannot be listed or a file cannot be deleted.
Status remove_unlisted_files(const std::filesystem::path& dir, const CleanupScope& scope);

}  // namespace orlix::updater
