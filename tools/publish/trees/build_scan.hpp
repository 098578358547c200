#pragma once
// The build folder as a push sees it: its regular files, and every reason it
// cannot be published as it stands.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "tools/publish/rules/file_list.hpp"

namespace orlix::publish {

struct BuildFile {
    std::string path;  // UTF-8, "/" between components
    std::filesystem::path source;
    std::uint64_t size = 0;
};

struct BuildScan {
    std::vector<BuildFile> files;  // sorted by path bytes
    std::vector<std::string> refusals;
};

// Walks the folder without following links. Refuses (as texts, the walk goes
// on): links, special files, unreadable files, empty directories, a top-level
// version.txt, manifest.txt or .patch_tmp, a missing Orlix.exe, and every name
// that name_refusal or case_clashes turns down. Fails with the system's text
// when the folder or one of its directories cannot be listed.
Result<BuildScan> scan_build(const std::filesystem::path& build_dir);

// Reads every file once, on `threads` threads, into its size and SHA-256.
// `progress` (may be empty) is called with bytes read so far, from any thread.
// Fails with the system's text naming the file.
Result<FileList> hash_build_files(const std::vector<BuildFile>& files, unsigned threads,
                                  const std::function<void(std::uint64_t)>& progress);

}  // namespace orlix::publish
