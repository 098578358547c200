#pragma once
// The delta archive of a patch step: its index first, then for each file the
// step changes or adds either a librsync delta against the previous
// version's file at the same path or the file whole, and manifest.txt whole.
// A delta goes in only when it is clearly smaller than the file would be in
// the patch archive (under half its compressed size); the launcher falls
// back to the patch archive whenever the delta road fails, so the choice
// only ever costs bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "tools/publish/rules/file_list.hpp"

namespace orlix::publish {

struct DeltaArchiveInput {
    std::string from_version;
    std::string to_version;
    const FileList* previous = nullptr;  // files/<from>.txt
    std::filesystem::path previous_dir;  // a tree that holds exactly those files
    const FileList* current = nullptr;   // files/<to>.txt
    std::filesystem::path current_dir;   // the build
    std::string manifest;                // manifest.txt of <to>, carried whole
    // The bytes a changed file takes in the patch archive (compressed).
    std::function<std::uint64_t(const std::string& path)> patch_bytes;
    std::filesystem::path scratch;  // for the deltas while the archive is written; emptied after
    unsigned threads = 0;
};

struct DeltaArchive {
    std::uint64_t size = 0;
    std::string sha256;
    // What the launcher's delta road needs on disk: the archive and every
    // file it makes.
    std::uint64_t room = 0;
    std::size_t deltas = 0;
    std::size_t wholes = 0;  // manifest.txt among them
};

// Writes the archive to `out`. Fails with the system's text naming a file, or
// the codec's, or the ZIP writer's.
Result<DeltaArchive> make_delta_archive(const DeltaArchiveInput& input, const std::filesystem::path& out);

}  // namespace orlix::publish
