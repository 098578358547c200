#pragma once
// An installation directory against a version's file list: what is missing,
// what differs and what the list does not name. The proof and verify share it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "tools/publish/rules/file_list.hpp"

namespace orlix::publish {

struct InstallationReport {
    std::vector<std::string> missing;   // listed, not there (or not a regular file)
    std::vector<std::string> changed;   // listed, other size or SHA-256
    std::vector<std::string> unlisted;  // there, not listed (saves, logs…)
    bool matches() const { return missing.empty() && changed.empty(); }
};

// Walks `install_dir` without following links, leaving out the launcher's own
// records at the top (version.txt, manifest.txt, .patch_tmp), hashes the files
// the list names (on `threads` threads) and compares. A link or special file
// where the list names a file counts as missing. Fails with the system's text
// when a directory cannot be listed or a file read.
Result<InstallationReport> check_installation(const std::filesystem::path& install_dir, const FileList& expected,
                                              unsigned threads, const std::function<void(std::uint64_t)>& progress);

}  // namespace orlix::publish
