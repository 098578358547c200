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
#include "zip/zip_archive.hpp"

namespace orlix::updater {

// Entries that could write outside the installation directory are skipped: a
// ".." anywhere in the name (even inside a component), a leading "/" or "\", a
// drive prefix, or any other name that does not stay below the directory once
// joined to it. A NUL cannot be part of a file name either.
bool is_unsafe_entry_name(std::string_view name);

// Fails with the operating system's text (the archive cannot be opened, a
// directory or file cannot be created, written or closed), the ZIP reader's
// text ("invalid Zip archive: …", "unsupported Zip archive: …", "i/o error: …",
// "Invalid checksum"), or the link text of platform/dir_handle.hpp when a
// directory on an entry's way is a link. Entries written so far stay.
Status extract_archive(const std::filesystem::path& archive_file, const std::filesystem::path& install_dir,
                       EventSink& events);

}  // namespace orlix::updater
