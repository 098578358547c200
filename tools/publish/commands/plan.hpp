#pragma once
// plan: what push would do, reported line by line, with nothing written to
// the store.

#include "commands/command_context.hpp"
#include "tools/publish/commands/publish_run.hpp"

namespace orlix::publish {

// The archive, and for a patch the step's delta archive, are made in a
// temporary directory of the tool's own to learn their sizes, then deleted;
// the delta archive is made against the previous version rebuilt from the
// store with the launcher's install code, which runs with `context`.
Exit run_plan(const PublishRequest& request, const WritableStore& store, Reporter& reporter,
              const CommandContext& context);

}  // namespace orlix::publish
