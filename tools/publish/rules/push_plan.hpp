#pragma once
// What a push would do, decided before anything is packed: the archive's kind
// and files, the new catalogue, and what each player's update will fetch.
// Pure logic: no disk, no network.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/updater/update_plan.hpp"
#include "commands/updater/version_catalogue.hpp"
#include "tools/publish/rules/file_list.hpp"

namespace orlix::publish {

enum class BaseRequest { No, Yes };

struct Diff {
    std::vector<std::string> added, changed, removed;
};

// Files added, changed (size or SHA-256) and removed between two lists.
Diff diff_file_lists(const FileList& before, const FileList& after);

// The store as the push found it.
struct PublishedState {
    std::optional<std::string> catalogue_text;  // none: an empty store
    std::optional<updater::VersionHistory> history;
    std::optional<FileList> latest_files;  // the side file of latestVersion, when there is one
    std::optional<FileList> same_version_files;  // the side file of the pushed version, when published
    // Versions taken out by withdraw (the catalogue's "withdrawn" steps), and
    // the side files of those whose players nothing moves on: a patch reaches
    // them too.
    std::vector<updater::VersionEntry> withdrawn;
    std::vector<std::pair<std::string, FileList>> stranded_withdrawn;
};

enum class Republish { No, Identical, Differs };

struct PushPlan {
    std::vector<std::string> refusals;  // non-empty: exit 3, nothing else below is set
    Republish republish = Republish::No;
    updater::ArchiveKind kind = updater::ArchiveKind::Base;
    std::string archive_name;  // "windows/<version>.<kind>.zip"
    std::optional<std::string> diffed_against;  // latestVersion, when its file list was there
    Diff diff;
    std::vector<std::string> packed_paths;  // what the archive holds besides manifest.txt
    updater::VersionHistory new_history;
    std::string new_catalogue_text;
    std::vector<std::string> notes;
};

// Decides the push of `version` with the build's `files`. Refuses a version
// that name_refusal-style rules turn down, one that does not sort after every
// published version, a patch without the latest version's file list, and a
// republish whose content differs.
PushPlan plan_push(const std::string& version, BaseRequest base, const FileList& files, const PublishedState& store);

// The catalogue with the new step appended and latestVersion (and for a base,
// currentBase) set; members the tool does not know are kept. Fails with the
// JSON reader's text.
Result<std::string> updated_catalogue(const std::optional<std::string>& catalogue_text, const std::string& version,
                                      updater::ArchiveKind kind, const std::optional<std::string>& previous_version);

// The archives a player on `held` fetches, run after run, until the launcher
// has nothing more to offer ("" is a fresh installation).
struct PlayerPath {
    std::string held;
    std::vector<updater::PlanItem> items;  // url holds the archive's store name
    std::vector<std::size_t> run_starts;   // index of the first item of each updater run
    bool reaches_latest = false;
};
PlayerPath player_path(const std::string& held, const updater::VersionHistory& history);

// Every version a player may hold: "" first, then each version the catalogue
// names (but the latest), in catalogue order, without repeats.
std::vector<std::string> held_versions(const updater::VersionHistory& history);

// Bytes a path fetches; archives missing from `sizes` count as 0.
std::uint64_t path_bytes(const PlayerPath& path, const std::map<std::string, std::uint64_t>& sizes);

}  // namespace orlix::publish
