#pragma once
// Whether the current user may make new entries in a directory, judged by the
// system's permission rules without creating or opening anything for writing
// (Linux: access(2); Windows: an access check of the user's token against the
// directory's security descriptor). Safe to call from any thread.

#include <filesystem>

namespace orlix::platform {

enum class MayCreate { No, Yes };

// No also when the directory is missing or cannot be judged.
MayCreate may_create_entries_in(const std::filesystem::path& directory);

}  // namespace orlix::platform
