/*
 * Compares the version read from the installation directory with the fetched catalogue and reports
 * one of three statuses as JSON. The decision itself touches neither disk nor network, so it can
 * be run on values alone.
 */
#include "commands/updater/check_version.hpp"

#include "base/utf8_path.hpp"
#include "commands/updater/catalogue_fetch.hpp"
#include "commands/updater/installed_version.hpp"

namespace orlix::updater {

Json to_json(const VersionCheckResult& result) {
    Json json = Json::object();
    json["status"] = result.status;
    json["local_version"] = result.local_version;
    json["latest_version"] = result.latest_version;
    return json;
}

// The first rule that matches wins. An installed version that has no chain of updates still counts
// as behind when it sorts before the current base; failing that too, it is reported as up to date,
// even though it differs from the latest.
VersionCheckResult decide_version_status(const std::string& local, const VersionHistory& history) {
    auto status = [&] {
        if (local.empty()) return "not_installed";
        if (local == history.latest_version) return "up_to_date";
        if (!find_update_chain(local, history).empty()) return "update_available";
        if (version_sorts_before(local, history.current_base)) return "update_available";
        return "up_to_date";
    }();
    return {status, local, history.latest_version};
}

Result<VersionCheckResult> check_version(const Settings& settings, const std::string& install_dir) {
    const std::string local = read_local_version(path_from_utf8(install_dir));
    auto history = fetch_version_history(settings);
    if (!history) return history.failure();
    return decide_version_status(local, *history);
}

}  // namespace orlix::updater
