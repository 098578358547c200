/*
 * Compares a directory tree with a file list by walking it once and hashing just the files the
 * list names. The walk splits entries into regular files and everything else; the hashed files are
 * then looked up from the list's side, so whatever was not hashed comes out as missing.
 * Directories themselves are not recorded, so an empty one leaves no trace in the report.
 */
#include "tools/publish/trees/installation_check.hpp"

#include <algorithm>

#include "base/utf8_path.hpp"
#include "commands/updater/installed_version.hpp"
#include "platform/dir_handle.hpp"
#include "tools/publish/trees/build_scan.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// Applied at the top level alone; a file of the same name deeper down, such as data/version.txt,
// is treated like any other.
bool is_launcher_record(std::string_view name) {
    return name == updater::version_file_name || name == updater::manifest_file_name ||
           name == updater::staging_directory_name;
}

// Regular files go to `files`; anything else to `others`, by path.
Status walk(const platform::DirHandle& dir, const std::string& prefix, std::vector<BuildFile>& files,
            std::vector<std::string>& others) {
    auto entries = dir.list();
    if (!entries) return entries.failure();
    for (const platform::DirEntry& entry : *entries) {
        // A name without a UTF-8 form appears as "?" in the path, while `source` below keeps the
        // real name for opening the file.
        const std::string name = path_to_utf8(entry.name).value_or("?");
        if (prefix.empty() && is_launcher_record(name)) continue;
        const std::string path = prefix + name;
        if (entry.kind == platform::EntryKind::File) {
            // The size stays 0 here; the comparison uses the sizes that hash_build_files finds
            // while reading.
            files.push_back({path, dir.path() / entry.name, 0});
            continue;
        }
        if (entry.kind != platform::EntryKind::Directory) {
            others.push_back(path);
            continue;
        }
        auto child = dir.open_subdirectory(entry.name);
        if (!child) return child.failure();
        // An answer without a handle is not an error: the entry is kept as something other than a
        // file and the walk goes on.
        if (!child->has_value()) {
            others.push_back(path);
            continue;
        }
        if (auto walked = walk(**child, path + "/", files, others); !walked) return walked;
    }
    return Ok{};
}

}  // namespace

Result<InstallationReport> check_installation(const fs::path& install_dir, const FileList& expected, unsigned threads,
                                              const std::function<void(std::uint64_t)>& progress) {
    auto root = platform::DirHandle::open(install_dir);
    if (!root) return root.failure();
    std::vector<BuildFile> files;
    std::vector<std::string> others;
    if (auto walked = walk(*root, "", files, others); !walked) return walked.failure();
    std::sort(files.begin(), files.end(), [](const BuildFile& a, const BuildFile& b) { return a.path < b.path; });
    std::sort(others.begin(), others.end());

    InstallationReport report;
    std::vector<BuildFile> listed;
    // Unlisted files are named but not read, so large saves cost no hashing time.
    for (const BuildFile& file : files) {
        if (find_record(expected, file.path)) {
            listed.push_back(file);
            continue;
        }
        report.unlisted.push_back(file.path);
    }
    for (const std::string& other : others) {
        // A link at a listed path is left out here, because it has no hash and the loop below
        // reports it as missing.
        if (!find_record(expected, other)) report.unlisted.push_back(other);
    }
    auto hashed = hash_build_files(listed, threads, progress);
    if (!hashed) return hashed.failure();
    for (const FileRecord& record : expected) {
        const FileRecord* found = find_record(*hashed, record.path);
        if (!found) {
            report.missing.push_back(record.path);
            continue;
        }
        if (found->size != record.size || found->sha256 != record.sha256) report.changed.push_back(record.path);
    }
    // The list holds two sorted runs, files and then others; sorting again makes front() the first
    // path of both.
    std::sort(report.unlisted.begin(), report.unlisted.end());
    return report;
}

}  // namespace orlix::publish
