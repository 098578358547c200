#pragma once
// The check_version command: is the game missing, current or behind?

#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/settings.hpp"
#include "commands/updater/version_catalogue.hpp"

namespace orlix::updater {

struct VersionCheckResult {
    std::string status;  // "not_installed", "update_available" or "up_to_date"
    std::string local_version;
    std::string latest_version;
};

Json to_json(const VersionCheckResult& result);

// The status rules, applied in order to the installed version and the catalogue.
VersionCheckResult decide_version_status(const std::string& local, const VersionHistory& history);

// Fails only when the catalogue cannot be fetched or read.
Result<VersionCheckResult> check_version(const Settings& settings, const std::string& install_dir);

}  // namespace orlix::updater
