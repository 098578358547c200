#pragma once
// The second half of installing a delta archive: the files made and checked
// in the work directory take their places. Each installed file is first
// moved aside into the work directory's "old" folder, then the new one moved
// in; should any move fail, everything moved so far is put back as it was
// and the failure is reported. All renames within one file system: nothing
// is copied.

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "commands/updater/delta_apply.hpp"
#include "platform/dir_handle.hpp"

namespace orlix::updater {

// `root` is the installation directory, `work` the step's work directory
// below it (relative to it). Fails with the system's text of the move that
// failed, or the link text for a link on the way to a file's place.
Status move_in_staged_files(const platform::DirHandle& root, const std::filesystem::path& work,
                            const std::vector<MadeFile>& files);

}  // namespace orlix::updater
