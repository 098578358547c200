#pragma once
// A step that offers a delta archive takes it first: downloaded with the same
// events and texts as the patch archive ("Downloading v<version>…"), checked
// against the catalogue's size and SHA-256 as it streams, and installed by
// delta_install. Whenever that road gives up before a file was moved in, the
// caller takes the patch archive instead; so it does, without a request, when
// the road's room (and the download's reserve) does not fit.

#include "commands/command_context.hpp"
#include "commands/updater/delta_install.hpp"
#include "commands/updater/update_plan.hpp"
#include "platform/dir_handle.hpp"

namespace orlix::updater {

// "<version>.delta.zip" in the staging directory.
std::string delta_staged_file_name(std::string_view version);

// The item must offer a delta and name a file. End::TakePatch leaves
// nothing of the road behind.
DeltaInstall install_by_delta(const PlanItem& item, const platform::DirHandle& root, const CommandContext& context);

}  // namespace orlix::updater
