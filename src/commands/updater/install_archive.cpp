#include "commands/updater/install_archive.hpp"

#include <exception>
#include <future>

#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/installed_version.hpp"
#include "commands/updater/keep_set.hpp"
#include "commands/updater/unlisted_files.hpp"
#include "platform/dir_handle.hpp"
#include "platform/directories.hpp"
#include "platform/files.hpp"
#include "platform/name_key.hpp"
#include "platform/path_kind.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

Status extract_on_blocking_pool(const InstallPaths& paths, const CommandContext& context) {
    auto outcome = std::make_shared<std::promise<Status>>();
    auto finished = outcome->get_future();
    // The task holds events and disk_space by reference, which works because this function does
    // not return before the task has set its outcome. The paths are copied.
    auto posted = context.runtime.blocking.post([outcome, archive = paths.archive_file, dir = paths.install_dir,
                                   &events = context.events, &disk_space = context.platform.disk_space] {
        try {
            outcome->set_value(extract_archive(archive, dir, events, disk_space));
        } catch (const std::exception& error) {
            outcome->set_value(fail(std::string("extraction task failed: ") + error.what()));
        } catch (...) {
            outcome->set_value(fail("extraction task failed"));
        }
    });
    if (!posted) return posted;
    return finished.get();
}

Status remove_files_not_in_manifest(const fs::path& install_dir, const fs::path& staging_dir) {
    const fs::path manifest = install_dir / manifest_file_name;
    if (platform::path_kind(manifest, platform::FollowLinks::Yes) == platform::PathKind::Missing) return Ok{};
    auto text = platform::read_file_up_to(manifest, manifest_size_limit + 1);
    if (!text) return text.failure();
    if (text->size() > manifest_size_limit) return fail(manifest_too_large_text);
    auto keep = keep_set_from_manifest(*text, install_dir, platform::name_key);
    if (!keep) return keep.failure();
    const CleanupScope scope{*keep, staging_dir, install_dir / version_file_name, manifest};
    return remove_unlisted_files(install_dir, scope);
}

// version.txt is made through the directory's handle: a link in its place is
// replaced by the file, never written through.
Status record_version(const fs::path& install_dir, std::string_view version) {
    // Extraction returns early for an archive without entries, before it makes the directory, so
    // it may still be missing here.
    if (auto made = platform::create_directories(install_dir); !made) return made;
    auto dir = platform::DirHandle::open(install_dir);
    if (!dir) return dir.failure();
    auto file = dir->create_file(version_file_name);
    if (!file) return file.failure();
    if (auto written = file->write({reinterpret_cast<const std::uint8_t*>(version.data()), version.size()}); !written) {
        return written;
    }
    return file->close();
}

// The staging directory lies directly in the installation directory; a link
// in its place holds no archive of ours.
void delete_staged_archive(const InstallPaths& paths) {
    auto dir = platform::DirHandle::open(paths.install_dir);
    if (!dir) return;
    auto staging = dir->open_subdirectory(paths.staging_dir.filename());
    // Either the open failed or it gave no directory; both leave nothing to delete.
    if (!staging || !staging->has_value()) return;
    (void)(*staging)->remove_file(paths.archive_file.filename());
}

}  // namespace

Status install_archive(const InstallPaths& paths, std::string_view version, const CommandContext& context) {
    if (auto extracted = extract_on_blocking_pool(paths, context); !extracted) return extracted;
    if (auto completed = complete_install(paths.install_dir, paths.staging_dir, version); !completed) return completed;
    delete_staged_archive(paths);
    return Ok{};
}

Status complete_install(const fs::path& install_dir, const fs::path& staging_dir, std::string_view version) {
    if (auto cleaned = remove_files_not_in_manifest(install_dir, staging_dir); !cleaned) return cleaned;
    return record_version(install_dir, version);
}

}  // namespace orlix::updater
