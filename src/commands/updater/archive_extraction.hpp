#pragma once
// Extracts a staged archive over the installation directory, entry by entry in
// central-directory order, with an "extracting" event after each entry that was
// created or written. Runs on the pool for blocking work.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "commands/event_sink.hpp"
#include "commands/updater/windows_names.hpp"
#include "platform/disk_space.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::updater {

// Entries that could write outside the installation directory are skipped: a
// ".." anywhere in the name (even inside a component), a leading "/" or "\", a
// drive prefix, or any other name that does not stay below the directory once
// joined to it. A NUL cannot be part of a file name either. Under Windows'
// rules also every name that windows_names::is_unsafe_name turns down: it
// would reach a device, a data stream or another file, or fail the run.
bool is_unsafe_entry_name(std::string_view name, NameRules rules = host_name_rules);

// What extracting the archive may write at most: the declared sizes of the
// file entries it extracts (each entry is cut off at its declared size), added
// without overflow (UINT64_MAX stands for "more than can be counted").
std::uint64_t declared_output_size(std::span<const zip::EntryInfo> entries);

// "Not enough free disk space to install the update: <n> MB needed, <m> MB
// free." (MB of 2^20 bytes; the need rounded up, the room down.)
std::string not_enough_space_text(std::uint64_t needed, std::uint64_t available);

// Fails with the operating system's text (the archive cannot be opened, a
// directory or file cannot be created, written or closed), the ZIP reader's
// text ("invalid Zip archive: …", "unsupported Zip archive: …", "i/o error: …",
// "Invalid checksum"), not_enough_space_text before anything is written when
// the file system of the installation directory has less room than the
// archive declares, or the link text of platform/dir_handle.hpp when a
// directory on an entry's way is a link. Entries written so far stay.
Status extract_archive(const std::filesystem::path& archive_file, const std::filesystem::path& install_dir,
                       EventSink& events, const platform::DiskSpace& disk_space);

}  // namespace orlix::updater
