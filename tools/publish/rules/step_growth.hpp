#pragma once
// What a step adds to an installation before its clean-up, from the file
// lists of the version it starts from and the one it makes: every new file,
// and what each file that grows grows by (files that shrink or go give
// nothing back until the clean-up). manifest.txt, which every archive
// carries, counts like a file. Launchers check this much room, with the
// archive's size and a reserve, before they fetch the step. Pure logic.

#include <cstdint>

#include "tools/publish/rules/file_list.hpp"

namespace orlix::publish {

// `before` none: a base, installed where nothing of it is yet.
std::uint64_t step_growth(const FileList* before, const FileList& after);

}  // namespace orlix::publish
