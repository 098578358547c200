#pragma once
// Creating a directory with its missing parents, failing with the operating
// system's own text for the one creation that failed.

#include <filesystem>

#include "base/result.hpp"

namespace orlix::platform {

// Creates `path` and every missing parent; an existing directory (or a link to
// one) is fine. Something else already at `path` fails with the system's
// "already exists" text, not a text made up for the whole tree.
Status create_directories(const std::filesystem::path& path);

// One level, as the system's own call reports it: made, or a directory (or a
// link to one) already there. A failure carries the system's text and whether
// it was the parent that does not exist.
struct OneLevel {
    Status outcome;
    bool parent_missing = false;
};
OneLevel make_directory(const std::filesystem::path& path);

// Creates `path` only when nothing is there: true when made, false when
// something (a directory, a file, a link) already was. Fails with the
// system's text.
Result<bool> create_new_directory(const std::filesystem::path& path);

}  // namespace orlix::platform
