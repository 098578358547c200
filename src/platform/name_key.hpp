#pragma once
// How the file system tells two names apart. On Linux byte for byte: "Data"
// and "data" are two files. On Windows letter case is ignored the way NTFS
// ignores it: each UTF-16 code unit is upper-cased by the system's own table,
// ordinally, whatever the user's language, so "Data\X.pak" opens "data\x.pak".

#include <filesystem>

namespace orlix::platform {

// The form under which the file system compares `path`: two spellings name the
// same file exactly when their keys are equal (links aside).
std::filesystem::path name_key(const std::filesystem::path& path);

}  // namespace orlix::platform
