#pragma once
// The command line and its ORLIX_PUBLISH_* environment variables:
//   orlix-publish plan|push --store DIR --build DIR --version V [--base] [--json]
//   orlix-publish verify --store DIR|URL --install-dir DIR [--json]
//   orlix-publish upload --store DIR|S3 [--prefix P] FILE... --last FILE [--json]
//   orlix-publish promote --store DIR --channel NAME, revert --to V --as W,
//   withdraw V, status, prune --older-than DAYS [--dry-run],
//   resign --expires-in DAYS; plan, push, verify, revert, withdraw, status
//   and resign also take --channel NAME; every command that writes a
//   catalogue takes --expires-in DAYS and --unsigned.
// An option given on the command line wins over its variable. Pure logic: the
// caller hands in the arguments and a way to read the environment.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/load_settings.hpp"
#include "base/result.hpp"

namespace orlix::publish {

enum class Command { Plan, Push, Verify, Upload, Promote, Revert, Withdraw, Status, Prune, Resign };

struct Options {
    Command command = Command::Plan;
    std::string store;  // a directory or s3://bucket/prefix, for verify also an https:// address
    std::filesystem::path build;
    std::filesystem::path previous_build;  // push: the previous version's files
    std::string version;
    bool base = false;
    std::filesystem::path install_dir;
    bool json = false;
    std::string channel;  // "" for the live catalogue
    std::string revert_to;  // revert --to
    std::string revert_as;  // revert --as
    unsigned older_than_days = 0;  // prune --older-than
    bool dry_run = false;
    std::vector<std::filesystem::path> files;  // upload: in this order
    std::filesystem::path last;  // upload: written once the others are in place
    std::string prefix;  // upload: put before the FILEs' names in the store ("" or ending in "/")
    std::optional<unsigned> expires_in_days;  // --expires-in: the written catalogue's expiry
    bool unsigned_write = false;  // --unsigned: a signed store written unsigned on purpose
};

// Fails with a usage text (exit 2): an unknown command or option, an option
// without its value, a value given twice, a required option missing, an
// option the command does not take, a flag variable that is not 0 or 1.
Result<Options> parse_options(const std::vector<std::string>& arguments, const EnvironmentLookup& environment);

inline constexpr const char* usage_text =
    "usage: orlix-publish plan|push --store DIR|S3 --build DIR --version V [--base] [--channel NAME] [--json]\n"
    "       orlix-publish verify --store DIR|URL|S3 --install-dir DIR [--channel NAME] [--json]\n"
    "       orlix-publish upload --store DIR|S3 [--prefix P] FILE... --last FILE [--json]\n"
    "       orlix-publish promote --store DIR|S3 --channel NAME [--json]\n"
    "       orlix-publish revert --store DIR|S3 --to V --as W [--channel NAME] [--json]\n"
    "       orlix-publish withdraw V --store DIR|S3 [--channel NAME] [--json]\n"
    "       orlix-publish status --store DIR|URL|S3 [--channel NAME] [--json]\n"
    "       orlix-publish prune --store DIR|S3 --older-than DAYS [--dry-run] [--json]\n"
    "       orlix-publish resign --store DIR|S3 [--channel NAME] --expires-in DAYS [--json]\n"
    "push, promote, revert, withdraw and resign sign the catalogue with the minisign secret key\n"
    "ORLIX_PUBLISH_SIGNING_KEY names (its password in the file ORLIX_PUBLISH_SIGNING_PASSWORD_FILE\n"
    "names), take --expires-in DAYS, and --unsigned to write a signed store unsigned on purpose.\n"
    "A store is a directory or s3://bucket/prefix (ORLIX_S3_ENDPOINT, ORLIX_S3_ACCESS_KEY_ID,\n"
    "ORLIX_S3_SECRET_ACCESS_KEY, ORLIX_S3_REGION or ORLIX_S3_PROFILE; see tools/publish/README.md).\n"
    "Every option may also come from ORLIX_PUBLISH_<OPTION> (ORLIX_PUBLISH_STORE, ORLIX_PUBLISH_BUILD,\n"
    "ORLIX_PUBLISH_VERSION, ORLIX_PUBLISH_BASE=1, ORLIX_PUBLISH_INSTALL_DIR, ORLIX_PUBLISH_JSON=1,\n"
    "ORLIX_PUBLISH_CHANNEL, ORLIX_PUBLISH_TO, ORLIX_PUBLISH_AS, ORLIX_PUBLISH_OLDER_THAN, ORLIX_PUBLISH_DRY_RUN=1,\n"
    "ORLIX_PUBLISH_LAST, ORLIX_PUBLISH_PREFIX, ORLIX_PUBLISH_EXPIRES_IN, ORLIX_PUBLISH_UNSIGNED=1).\n"
    "Exit status: 0 done, 1 failure, 2 usage error, 3 refused (the push would harm players).\n";

}  // namespace orlix::publish
