#pragma once
// The first half of installing a delta archive: every file it makes is made
// in the staging directory and checked, and nothing of the installed game is
// touched. Delta entries are applied to the installed file at the same path
// (its size checked first), whole entries written as they are; each result
// is hashed as it is written and compared with the index's size and SHA-256.
// Runs on the pool for blocking work, making two files at a time (there and
// on a thread of its own), the largest first; one "extracting" event per
// archive entry, the index included.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "commands/event_sink.hpp"
#include "platform/disk_space.hpp"

namespace orlix::updater {

struct DeltaStep {
    std::filesystem::path archive_file;  // the staged "<version>.delta.zip"
    std::filesystem::path install_dir;
    std::filesystem::path staging_dir;  // ".patch_tmp" directly in install_dir
    std::string from_version;  // what the installation directory holds
    std::string to_version;
};

// Where the step's files are made ("new") and the installed files they
// replace are moved aside ("old"): "<version>.delta" in the staging directory.
std::string delta_work_directory_name(std::string_view version);
inline constexpr const char* delta_new_folder = "new";
inline constexpr const char* delta_old_folder = "old";

struct MadeFile {
    std::string path;         // relative to the installation directory, as the index names it
    std::string staged_name;  // its name in the "new" folder
};

// Failure texts, besides the ZIP reader's, the system's and the codec's:
inline constexpr const char* delta_without_index_text = "The delta archive has no index.";
// "The delta archive is not the step from v<from> to v<to>."
std::string delta_other_step_text(std::string_view from, std::string_view to);
// "The delta archive does not match its index at \"<entry>\"."
std::string delta_entry_mismatch_text(std::string_view entry);
// "The delta archive names the path \"<path>\", which the update does not write."
std::string delta_unsafe_path_text(std::string_view path);
// "The installed file \"<path>\" is not the one the delta applies to."
std::string delta_basis_mismatch_text(std::string_view path);
// "The file \"<path>\" made from the delta archive does not match its index."
std::string delta_result_mismatch_text(std::string_view path);

// Makes and checks every file of the step in the work directory, which it
// empties first. Fails with the first failure met; what it made stays for the
// caller to discard. not_enough_space_text when the results cannot fit.
Result<std::vector<MadeFile>> apply_delta_archive(const DeltaStep& step, EventSink& events,
                                                    const platform::DiskSpace& disk_space);

}  // namespace orlix::updater
