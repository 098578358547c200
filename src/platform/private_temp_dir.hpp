#pragma once
// Scratch directories nobody else can touch: made fresh under the current
// user's temporary directory with a random name, never one already there.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace orlix::platform {

// Makes "<temporary directory>/<prefix><random>" and returns it. Linux:
// mkdtemp below TMPDIR (else /tmp), mode 0700. Windows: below GetTempPath2W
// (else GetTempPathW), created by CreateDirectoryW, which fails on any name
// already taken (a new random name is tried then), with an access list for
// the current user alone that its files and folders inherit. Fails with the
// system's text.
Result<std::filesystem::path> make_private_temp_directory(std::string_view prefix);

}  // namespace orlix::platform
