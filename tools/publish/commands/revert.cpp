// revert --to V --as W: the launcher never moves to an older version, so the
// way back is a new version W with V's files. V's tree comes from the store
// itself, installed with the launcher's own code, then goes out as a push.

#include "tools/publish/commands/revert.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "commands/updater/install_archive.hpp"
#include "commands/updater/installed_version.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/stores/store_read.hpp"
#include "tools/publish/trees/installation_check.hpp"
#include "tools/publish/stores/temp_tree.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

// Hides the three-argument refused of report.hpp from ordinary lookup inside this unnamed
// namespace; the call below still finds it through the namespace of its Reporter argument.
Exit refused(Reporter& reporter, const std::string& reason) {
    return refused(reporter, std::vector<std::string>{reason}, "Nothing was published.");
}

// Installs the steps into `tree` as the launcher's runs would, then leaves the
// tree as a build folder: the launcher's records go.
Status rebuild(const WritableStore& store, const std::vector<updater::PlanItem>& steps, const fs::path& tree,
               const CommandContext& context) {
    // The order of the steps counts, because they all install into the same tree, each over what
    // the one before left. The first failure returns with the tree half built, and the caller then
    // stops without pushing it.
    for (const auto& item : steps) {
        auto archive = store.local_archive(item.url);
        if (!archive) return archive.failure();
        const updater::InstallPaths paths{*archive, tree, tree / updater::staging_directory_name};
        if (auto installed = updater::install_archive(paths, item.version, context); !installed) {
            return fail(item.url + " did not install: " + installed.error());
        }
    }
    std::error_code error;
    fs::remove_all(tree / updater::staging_directory_name, error);
    fs::remove(tree / updater::version_file_name, error);
    fs::remove(tree / updater::manifest_file_name, error);
    if (error) return fail(error.message());
    return Ok{};
}

}  // namespace

// Works in two halves: the catalogue and the file list first decide whether a revert is possible,
// then the tree is rebuilt, checked and handed to run_push. Publishing is left to that last call,
// so an earlier return leaves what the store offers as it was. A request the store's records
// cannot serve is refused; an operation that goes wrong is a failure.
Exit run_revert(const RevertRequest& request, const WritableStore& store, Reporter& reporter,
                const CommandContext& context) {
    auto catalogue = read_catalogue(store);
    if (!catalogue) return failed(reporter, catalogue.error());
    if (!catalogue->text) return refused(reporter, store.describe() + " offers nothing yet, so there is nothing to revert to.");
    // The latest version's files under a new version only help players left
    // on a withdrawn one.
    const auto& withdrawn = catalogue->withdrawn;
    // True when at least one withdrawn version has no path to the latest under the present
    // history. An empty withdrawn list gives false.
    const bool someone_stranded = std::any_of(withdrawn.begin(), withdrawn.end(), [&](const updater::VersionEntry& step) {
        return !player_path(step.version, catalogue->history).reaches_latest;
    });
    // With 1.2.0 as the latest, a revert to 1.2.0 is refused while nobody is stranded. If 1.3.0
    // was withdrawn and its players have no path back to 1.2.0, the same request goes on and
    // publishes the files of 1.2.0 under the new version.
    if (request.to == catalogue->history.latest_version && !someone_stranded) {
        return refused(reporter, "\"" + request.to + "\" is the latest version already; there is nothing to revert.");
    }
    const auto steps = install_steps(request.to, catalogue->history, catalogue->withdrawn);
    if (!steps) {
        return refused(reporter, "The catalogue does not say how \"" + request.to + "\" was installed, so its files "
                                 "cannot be rebuilt from the store.");
    }
    auto files = read_file_list(store, request.to);
    if (!files) return failed(reporter, files.error());
    // An absent list is told apart from a failed read: without it there is nothing to hold the
    // rebuilt tree against, so the revert stops before any archive is installed.
    if (!*files) {
        return refused(reporter, "The store holds no file list for \"" + request.to + "\", so its rebuilt files "
                                 "cannot be checked.");
    }

    auto work = TempTree::make("orlix-publish-revert-");
    if (!work) return failed(reporter, work.error());
    // The tree is a subdirectory of `work`, which must stay in scope until run_push has returned,
    // since that call reads its build from here.
    const fs::path tree = work->path() / "build";
    std::error_code error;
    fs::create_directory(tree, error);
    if (error) return failed(reporter, error.message());
    if (auto rebuilt = rebuild(store, *steps, tree, context); !rebuilt) {
        return failed(reporter, "\"" + request.to + "\" cannot be rebuilt from the store: " + rebuilt.error());
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. This
    // number serves the check below; run_push gets the request's own value, 0 included.
    const unsigned threads = request.threads ? request.threads : std::max(1u, std::thread::hardware_concurrency());
    auto check = check_installation(tree, **files, threads, {});
    if (!check) return failed(reporter, check.error());
    // Files the list does not name are tested separately from matches(), because run_push takes
    // the whole folder as its build and would carry such extras into the new version.
    if (!check->matches() || !check->unlisted.empty()) {
        return failed(reporter, "The store's archives do not rebuild \"" + request.to + "\" as its file list says (" +
                                    std::to_string(check->missing.size()) + " missing, " +
                                    std::to_string(check->changed.size()) + " changed, " +
                                    std::to_string(check->unlisted.size()) + " unlisted); nothing was published.");
    }
    // The archive names are listed in the order they were installed.
    Json archives = Json::array();
    for (const auto& item : *steps) archives.push_back(item.url);
    reporter.step({{"step", "rebuilt"}, {"version", request.to}, {"files", (*files)->size()}, {"archives", archives}},
                  "Rebuilt \"" + request.to + "\" from the store (" + std::to_string(steps->size()) + " archives, " +
                      std::to_string((*files)->size()) + " files); pushing it as \"" + request.as + "\".");
    // From here it is an ordinary push, with the request's `as` as its version and no base asked
    // for. Its Exit is passed on unchanged, so this function adds no "done" line of its own on
    // success.
    return run_push({request.as, tree, BaseRequest::No, request.threads, request.signing}, store, reporter, context);
}

}  // namespace orlix::publish
