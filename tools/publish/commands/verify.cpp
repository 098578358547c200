#include "tools/publish/commands/verify.hpp"

#include <algorithm>
#include <thread>

#include "base/utf8_path.hpp"
#include "commands/updater/installed_version.hpp"
#include "tools/publish/trees/installation_check.hpp"

namespace orlix::publish {

Exit run_verify(const StoreReader& store, const std::filesystem::path& install_dir, Reporter& reporter, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::string version = updater::read_local_version(install_dir);
    if (version.empty()) {
        return finish(reporter, Exit::Failure, "failed",
                      "The directory " + path_to_utf8_lossy(install_dir) +
                          " holds no installed game: no Orlix.exe, or no readable version.txt.");
    }
    const std::string name = file_list_name(version);
    auto text = store.read_small(name);
    if (!text) return finish(reporter, Exit::Failure, "failed", "The store's " + name + " cannot be read: " + text.error());
    if (!*text) {
        return finish(reporter, Exit::Failure, "failed",
                      "The store " + store.describe() + " holds no file list for version \"" + version + "\" (" + name + ").");
    }
    auto list = parse_file_list(**text, name);
    if (!list) return finish(reporter, Exit::Failure, "failed", list.error());

    std::uint64_t total = 0;
    for (const FileRecord& record : *list) total += record.size;
    auto report = check_installation(install_dir, *list, threads,
                                     [&](std::uint64_t done) { reporter.progress("checking", done, total); });
    reporter.end_progress();
    if (!report) return finish(reporter, Exit::Failure, "failed", report.error());

    for (const auto& path : report->missing) reporter.step({{"step", "missing"}, {"path", path}}, "missing:  " + path);
    for (const auto& path : report->changed) reporter.step({{"step", "changed"}, {"path", path}}, "changed:  " + path);
    for (const auto& path : report->unlisted) reporter.step({{"step", "unlisted"}, {"path", path}}, "unlisted: " + path);
    reporter.step({{"step", "verify"}, {"version", version}, {"files", list->size()}, {"missing", report->missing.size()},
                   {"changed", report->changed.size()}, {"unlisted", report->unlisted.size()}},
                  "Version " + version + ": " + std::to_string(list->size()) + " files listed, " +
                      std::to_string(report->missing.size()) + " missing, " + std::to_string(report->changed.size()) +
                      " changed, " + std::to_string(report->unlisted.size()) + " unlisted");
    if (!report->matches()) {
        return finish(reporter, Exit::Failure, "failed",
                      "The installation does not match version \"" + version + "\": " +
                          std::to_string(report->missing.size()) + " missing, " + std::to_string(report->changed.size()) +
                          " changed.");
    }
    return finish(reporter, Exit::Done, "ok", "The installation matches version \"" + version + "\".");
}

}  // namespace orlix::publish
