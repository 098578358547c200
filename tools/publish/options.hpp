#pragma once
// The command line and its ORLIX_PUBLISH_* environment variables:
//   orlix-publish plan|push --store DIR --build DIR --version V [--base] [--json]
//   orlix-publish verify --store DIR|URL --install-dir DIR [--json]
//   orlix-publish promote --store DIR --channel NAME, revert --to V --as W,
//   withdraw V, status, prune --older-than DAYS [--dry-run]; plan, push,
//   verify, revert, withdraw and status also take --channel NAME.
// An option given on the command line wins over its variable. Pure logic: the
// caller hands in the arguments and a way to read the environment.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace orlix::publish {

enum class Command { Plan, Push, Verify, Promote, Revert, Withdraw, Status, Prune };

struct Options {
    Command command = Command::Plan;
    std::string store;  // a directory, or for verify also an https:// address
    std::filesystem::path build;
    std::string version;
    bool base = false;
    std::filesystem::path install_dir;
    bool json = false;
    std::string channel;  // "" for the live catalogue
    std::string revert_to;  // revert --to
    std::string revert_as;  // revert --as
    unsigned older_than_days = 0;  // prune --older-than
    bool dry_run = false;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Fails with a usage text (exit 2): an unknown command or option, an option
// without its value, a value given twice, a required option missing, an
// option the command does not take, a flag variable that is not 0 or 1.
Result<Options> parse_options(const std::vector<std::string>& arguments, const EnvironmentLookup& environment);

inline constexpr const char* usage_text =
    "usage: orlix-publish plan|push --store DIR --build DIR --version V [--base] [--channel NAME] [--json]\n"
    "       orlix-publish verify --store DIR|URL --install-dir DIR [--channel NAME] [--json]\n"
    "       orlix-publish promote --store DIR --channel NAME [--json]\n"
    "       orlix-publish revert --store DIR --to V --as W [--channel NAME] [--json]\n"
    "       orlix-publish withdraw V --store DIR [--channel NAME] [--json]\n"
    "       orlix-publish status --store DIR|URL [--channel NAME] [--json]\n"
    "       orlix-publish prune --store DIR --older-than DAYS [--dry-run] [--json]\n"
    "Every option may also come from ORLIX_PUBLISH_<OPTION> (ORLIX_PUBLISH_STORE, ORLIX_PUBLISH_BUILD,\n"
    "ORLIX_PUBLISH_VERSION, ORLIX_PUBLISH_BASE=1, ORLIX_PUBLISH_INSTALL_DIR, ORLIX_PUBLISH_JSON=1,\n"
    "ORLIX_PUBLISH_CHANNEL, ORLIX_PUBLISH_TO, ORLIX_PUBLISH_AS, ORLIX_PUBLISH_OLDER_THAN, ORLIX_PUBLISH_DRY_RUN=1).\n"
    "Exit status: 0 done, 1 failure, 2 usage error, 3 refused (the push would harm players).\n";

}  // namespace orlix::publish
