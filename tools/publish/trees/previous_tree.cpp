/*
 * Makes sure a directory holds exactly one published version before deltas are made against it.
 * One way checks a folder that already exists; the other installs the version's archives in order
 * into a new tree and then applies the same check. Both end in difference(), where an empty text
 * means a match.
 */
#include "tools/publish/trees/previous_tree.hpp"

#include "base/utf8_path.hpp"
#include "commands/updater/install_archive.hpp"
#include "commands/updater/installed_version.hpp"
#include "platform/dir_handle.hpp"
#include "platform/directories.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/trees/installation_check.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

Failure cannot_rebuild(const std::string& version, const std::string& why) {
    return fail("The store cannot rebuild version " + version + ": " + why + ".");
}

// The first way the tree differs from the list, if any.
std::string difference(const InstallationReport& report) {
    // Missing files are named before changed ones, and those before unlisted ones. Unlike
    // matches(), an unlisted file counts as a difference here.
    if (!report.missing.empty()) return "\"" + report.missing.front() + "\" is missing";
    if (!report.changed.empty()) return "\"" + report.changed.front() + "\" differs";
    if (!report.unlisted.empty()) return "\"" + report.unlisted.front() + "\" is not in its file list";
    return {};
}

}  // namespace

Status check_previous_build(const fs::path& dir, const std::string& version, const FileList& files, unsigned threads) {
    auto report = check_installation(dir, files, threads, {});
    if (!report) return report.failure();
    const std::string why = difference(*report);
    if (why.empty()) return Ok{};
    return fail("The previous build " + path_to_utf8_lossy(dir) + " is not version " + version + " as published: " +
                why + ".");
}

// Problems with the steps, the archives or the final check are worded as a failed rebuild; a
// directory that cannot be created keeps its own text.
Status rebuild_previous_version(const RebuildInput& input, const CommandContext& context) {
    const auto steps = install_steps(input.version, input.history);
    if (!steps) return cannot_rebuild(input.version, "the catalogue does not say how it was installed");
    // The parent must exist first, because the old tree is removed through a handle on it.
    if (auto parent = platform::create_directories(input.tree.parent_path()); !parent) return parent;
    if (auto dir = platform::DirHandle::open(input.tree.parent_path()); dir) {
        platform::remove_tree(*dir, input.tree.filename());
    }
    if (auto made = platform::create_directories(input.tree); !made) return made;
    const fs::path staging = input.tree / updater::staging_directory_name;
    // Order matters: each archive is installed over what the ones before it left in the same tree.
    for (const updater::PlanItem& item : *steps) {
        auto archive = input.archive_file(item.url);
        if (!archive) return cannot_rebuild(input.version, archive.error());
        if (auto installed = updater::install_archive({*archive, input.tree, staging}, item.version, context);
            !installed) {
            return cannot_rebuild(input.version, item.url + " did not install: " + installed.error());
        }
    }
    // check_installation passes over this directory at the top level, so a staging directory left
    // behind would not show up in the report.
    if (auto dir = platform::DirHandle::open(input.tree); dir) platform::remove_tree(*dir, updater::staging_directory_name);
    auto report = check_installation(input.tree, input.files, input.threads, {});
    if (!report) return cannot_rebuild(input.version, report.error());
    // Installing without an error is not enough: the tree must also match the published list, or
    // later deltas would start from other bytes than the players have.
    if (const std::string why = difference(*report); !why.empty()) return cannot_rebuild(input.version, why);
    return Ok{};
}

}  // namespace orlix::publish
