#include "commands/updater/update_run.hpp"

#include "commands/updater/archive_download.hpp"
#include "commands/updater/catalogue_fetch.hpp"
#include "commands/updater/delta_road.hpp"
#include "commands/updater/install_archive.hpp"
#include "commands/updater/install_guard.hpp"
#include "commands/updater/installed_version.hpp"
#include "commands/updater/update_plan.hpp"
#include "commands/updater/update_progress.hpp"
#include "platform/dir_handle.hpp"
#include "platform/dir_lock.hpp"
#include "platform/directories.hpp"
#include "platform/path_kind.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

std::string unnameable_version_text(std::string_view version) {
    std::string text = "The catalogue's version \"";
    text.append(version).append("\" cannot name a file.");
    return text;
}

// The installation directory is the player's choice: links on the way to it
// are followed, and it is made with its missing parents. Everything below it
// is reached through its handle.
Result<platform::DirHandle> open_install_dir(const fs::path& install_dir) {
    auto opened = platform::DirHandle::open(install_dir);
    if (opened) return opened;
    if (platform::path_kind(install_dir, platform::FollowLinks::No) != platform::PathKind::Missing) return opened.failure();
    if (auto made = platform::create_directories(install_dir); !made) return made.failure();
    return platform::DirHandle::open(install_dir);
}

Result<platform::DirLock> lock_staging_directory(const platform::DirHandle& staging) {
    auto lock = platform::DirLock::try_acquire(staging, update_lock_file_name);
    if (!lock) return lock.failure();
    if (!lock->has_value()) return fail(update_running_text);
    return std::move(**lock);
}

// A step's delta archive first, where it offers one; its patch archive when
// there is none or the delta road gave up with nothing moved in.
Status install_plan_item(const PlanItem& item, const platform::DirHandle& root, const CommandContext& context) {
    if (!version_can_name_file(item.version)) return fail(unnameable_version_text(item.version));
    if (item.delta) {
        const DeltaInstall by_delta = install_by_delta(item, root, context);
        if (by_delta.end == DeltaInstall::End::Installed) return Ok{};
        if (by_delta.end == DeltaInstall::End::Failed) return fail(by_delta.text);
    }
    const fs::path staging_dir = root.path() / staging_directory_name;
    const std::string file_name = staged_file_name(item.version);
    if (auto downloaded = download_archive(item, {root, staging_directory_name, file_name}, context); !downloaded) {
        return downloaded;
    }
    return install_archive({staging_dir / file_name, root.path(), staging_dir}, item.version, context);
}

// The staging directory goes while the lock is still held, so no second run
// can start in it halfway through; a failure to delete it is ignored. Where the
// system keeps the open lock file until its handle closes, the emptied
// directory is removed once more after the lock is dropped.
void finish_run(const platform::DirHandle& root, platform::DirLock& lock, std::string_view latest_version,
                const CommandContext& context) {
    platform::remove_tree(root, staging_directory_name);
    lock.release();
    platform::remove_tree(root, staging_directory_name);
    emit_progress(context.events, done_progress(latest_version));
}

// A failed run leaves the staging directory with what it downloaded, and
// nothing of the run's own: the lock file goes while it is still held (a run
// that locked the old file meanwhile notices that its name is gone).
void abandon_run(const platform::DirHandle& staging, platform::DirLock& lock) {
    (void)staging.remove_file(update_lock_file_name);
    lock.release();
}

// Everything after the lock is taken: the catalogue, the plan and each of its
// archives. Answers the catalogue's latestVersion for the "done" event.
Result<std::string> install_latest(const platform::DirHandle& root, const CommandContext& context) {
    emit_progress(context.events, metadata_progress());
    auto history = fetch_version_history(context.settings);
    if (!history) return history.failure();
    const std::string installed = read_local_version(root.path());

    for (const PlanItem& item : plan_update(installed, *history, context.settings.content_url)) {
        if (auto installed_item = install_plan_item(item, root, context); !installed_item) {
            return installed_item.failure();
        }
    }
    return std::move(history->latest_version);
}

}  // namespace

Status download_update(const fs::path& install_dir, const CommandContext& context) {
    if (auto guarded = check_install_directory(install_dir); !guarded) return guarded;

    auto root = open_install_dir(install_dir);
    if (!root) return root.failure();
    auto staging = root->make_directories(staging_directory_name);
    if (!staging) return staging.failure();
    auto lock = lock_staging_directory(*staging);
    if (!lock) return lock.failure();

    auto latest = install_latest(*root, context);
    if (!latest) {
        abandon_run(*staging, *lock);
        return latest.failure();
    }
    {
        // Windows refuses to delete a directory that a handle holds.
        platform::DirHandle closing = std::move(*staging);
    }
    finish_run(*root, *lock, *latest, context);
    return Ok{};
}

}  // namespace orlix::updater
