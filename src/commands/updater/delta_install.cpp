#include "commands/updater/delta_install.hpp"

#include <exception>
#include <future>
#include <memory>

#include "commands/updater/delta_move_in.hpp"
#include "commands/updater/install_archive.hpp"
#include "platform/dir_handle.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

using Applied = Result<std::vector<MadeFile>>;

Applied apply_on_blocking_pool(const DeltaStep& step, const CommandContext& context) {
    auto outcome = std::make_shared<std::promise<Applied>>();
    auto finished = outcome->get_future();
    auto posted = context.runtime.blocking.post(
        [outcome, step, &events = context.events, &disk_space = context.platform.disk_space] {
            try {
                outcome->set_value(apply_delta_archive(step, events, disk_space));
            } catch (const std::exception& error) {
                outcome->set_value(fail(std::string("extraction task failed: ") + error.what()));
            } catch (...) {
                outcome->set_value(fail("extraction task failed"));
            }
        });
    if (!posted) return posted.failure();
    return finished.get();
}

// The work directory and the archive, reached through the installation
// directory's handle: a link in the staging directory's place leads nowhere.
void discard(const DeltaStep& step, bool archive_too) {
    auto root = platform::DirHandle::open(step.install_dir);
    if (!root) return;
    auto staging = root->open_subdirectory(step.staging_dir.filename());
    if (!staging || !staging->has_value()) return;
    platform::remove_tree(**staging, delta_work_directory_name(step.to_version));
    if (archive_too) (void)(*staging)->remove_file(step.archive_file.filename());
}

DeltaInstall failed(std::string text) { return {DeltaInstall::End::Failed, std::move(text)}; }

}  // namespace

DeltaInstall install_delta_archive(const DeltaStep& step, const CommandContext& context) {
    auto staged = apply_on_blocking_pool(step, context);
    if (!staged) {
        discard(step, true);
        return {DeltaInstall::End::TakePatch, staged.error()};
    }
    auto root = platform::DirHandle::open(step.install_dir);
    if (!root) return failed(root.error());
    const fs::path work = step.staging_dir.filename() / delta_work_directory_name(step.to_version);
    if (auto moved = move_in_staged_files(*root, work, *staged); !moved) return failed(moved.error());
    if (auto completed = complete_install(step.install_dir, step.staging_dir, step.to_version); !completed) {
        return failed(completed.error());
    }
    discard(step, true);
    return {};
}

}  // namespace orlix::updater
