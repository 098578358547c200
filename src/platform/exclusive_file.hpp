#pragma once
// Files that must never be written over: a content store's archives, whose
// names are cached as immutable, and the lock file that keeps two publishers
// apart. Each call either makes the name or leaves what is there untouched.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.hpp"

namespace orlix::platform {

enum class Created { Yes, AlreadyExists };

// Creates `path` holding `bytes`, only when nothing of that name exists (the
// check and the creation are one system call). Fails with the system's text.
Result<Created> create_file_exclusively(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Gives the finished file `from` the name `to` in the same directory tree
// without ever replacing a file already called `to`: Linux links the new name
// and drops the old one, Windows moves without MOVEFILE_REPLACE_EXISTING.
// AlreadyExists leaves both names as they were. Fails with the system's text.
Result<Created> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a finished file's data to the disk before its name is published.
Status flush_file_to_disk(const std::filesystem::path& path);

// Who is running: for the record in a lock file.
std::uint64_t current_process_id();
std::string host_name();

// Whether standard error goes to a terminal (a progress bar is drawn only there).
bool standard_error_is_terminal();

}  // namespace orlix::platform
