#pragma once
// Installing one step from its delta archive: every file made and checked
// in the staging directory first (delta_apply.hpp), then moved in
// (delta_move_in.hpp), then the clean-up against manifest.txt and
// version.txt as for any archive.

#include <string>

#include "commands/command_context.hpp"
#include "commands/updater/delta_apply.hpp"

namespace orlix::updater {

struct DeltaInstall {
    enum class End {
        Installed,
        // Nothing of the installed game was touched and what the road made
        // is gone: the step may take its patch archive instead.
        TakePatch,
        // Files were moved in, or put back after a failed move: the run fails.
        Failed,
    };
    End end = End::Installed;
    std::string text;  // why the road gave up, or the run's failure text
};

// The making runs on the pool for blocking work while this waits; the moves,
// the clean-up and version.txt on the caller's thread. The staged archive is
// deleted once the step is installed, and when the road gives up.
DeltaInstall install_delta_archive(const DeltaStep& step, const CommandContext& context);

}  // namespace orlix::updater
