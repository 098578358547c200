#include "commands/updater/update_run.hpp"

#include <system_error>

#include "commands/updater/archive_download.hpp"
#include "commands/updater/catalogue_fetch.hpp"
#include "commands/updater/install_archive.hpp"
#include "commands/updater/install_guard.hpp"
#include "commands/updater/installed_version.hpp"
#include "commands/updater/update_plan.hpp"
#include "commands/updater/update_progress.hpp"
#include "platform/dir_lock.hpp"
#include "platform/directories.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

std::string unnameable_version_text(std::string_view version) {
    std::string text = "The catalogue's version \"";
    text.append(version).append("\" cannot name a file.");
    return text;
}

Result<platform::DirLock> lock_staging_directory(const fs::path& staging_dir) {
    auto lock = platform::DirLock::try_acquire(staging_dir / update_lock_file_name);
    if (!lock) return lock.failure();
    if (!lock->has_value()) return fail(update_running_text);
    return std::move(**lock);
}

Status install_plan_item(const PlanItem& item, const fs::path& install_dir, const fs::path& staging_dir,
                         const CommandContext& context) {
    if (!version_can_name_file(item.version)) return fail(unnameable_version_text(item.version));
    const fs::path staged_file = staging_dir / staged_file_name(item.version);
    if (auto downloaded = download_archive(item, staged_file, context); !downloaded) return downloaded;
    return install_archive({staged_file, install_dir, staging_dir}, item.version, context);
}

// The staging directory goes while the lock is still held, so no second run
// can start in it halfway through; a failure to delete it is ignored. Where the
// system keeps the open lock file until its handle closes, the emptied
// directory is removed once more after the lock is dropped.
void finish_run(const fs::path& staging_dir, platform::DirLock& lock, std::string_view latest_version,
                const CommandContext& context) {
    std::error_code ignored;
    fs::remove_all(staging_dir, ignored);
    lock.release();
    fs::remove(staging_dir, ignored);
    emit_progress(context.events, done_progress(latest_version));
}

// A failed run leaves the staging directory with what it downloaded, and
// nothing of the run's own: the lock file goes while it is still held (a run
// that locked the old file meanwhile notices that its name is gone).
void abandon_run(const fs::path& staging_dir, platform::DirLock& lock) {
    std::error_code ignored;
    fs::remove(staging_dir / update_lock_file_name, ignored);
    lock.release();
}

// Everything after the lock is taken: the catalogue, the plan and each of its
// archives. Answers the catalogue's latestVersion for the "done" event.
Result<std::string> install_latest(const fs::path& install_dir, const fs::path& staging_dir,
                                   const CommandContext& context) {
    emit_progress(context.events, metadata_progress());
    auto history = fetch_version_history(context.settings);
    if (!history) return history.failure();
    const std::string installed = read_local_version(install_dir);

    for (const PlanItem& item : plan_update(installed, *history, context.settings.content_url)) {
        if (auto installed_item = install_plan_item(item, install_dir, staging_dir, context); !installed_item) {
            return installed_item.failure();
        }
    }
    return std::move(history->latest_version);
}

}  // namespace

Status download_update(const fs::path& install_dir, const CommandContext& context) {
    if (auto guarded = check_install_directory(install_dir); !guarded) return guarded;

    const fs::path staging_dir = install_dir / staging_directory_name;
    if (auto made = platform::create_directories(staging_dir); !made) return made;
    auto lock = lock_staging_directory(staging_dir);
    if (!lock) return lock.failure();

    auto latest = install_latest(install_dir, staging_dir, context);
    if (!latest) {
        abandon_run(staging_dir, *lock);
        return latest.failure();
    }
    finish_run(staging_dir, *lock, *latest, context);
    return Ok{};
}

}  // namespace orlix::updater
