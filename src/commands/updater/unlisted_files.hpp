#pragma once
// The clean-up after an archive: delete the files that the game's file list no
// longer names.

#include <filesystem>
#include <functional>

#include "base/result.hpp"
#include "commands/updater/keep_set.hpp"

namespace orlix::updater {

struct CleanupScope {
    const KeepSet& keep;
    std::filesystem::path staging_dir;   // never entered
    std::filesystem::path version_file;  // version.txt of the installation directory: kept
    std::filesystem::path manifest_file; // manifest.txt of the installation directory: kept
    // Tests only: called with a directory's path after the listing has shown
    // it as a directory and before the walk opens it, the moment at which a
    // swap for a link would lead a path-based walk outside.
    std::function<void(const std::filesystem::path&)> before_entering = {};
};

// Walks `dir` by directory handles, never through a link or junction, also
// one swapped in while the walk runs: deletes every file that is neither kept
// nor one of the two records, and removes directories that end up empty (a
// failure to remove one is ignored). Links are left as they are. Fails with
// the operating system's text when a directory cannot be listed or a file
// cannot be deleted.
Status remove_unlisted_files(const std::filesystem::path& dir, const CleanupScope& scope);

}  // namespace orlix::updater
