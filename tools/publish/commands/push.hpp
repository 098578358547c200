#pragma once
// push: read the store, scan and hash the build, decide, pack, prove, publish.

#include "commands/command_context.hpp"
#include "tools/publish/commands/publish_run.hpp"

namespace orlix::publish {

// Under the store's lock. The proof's installs run with `context` (its event
// sink draws their progress).
Exit run_push(const PublishRequest& request, const WritableStore& store, Reporter& reporter,
              const CommandContext& context, const PushSeams& seams = {});

}  // namespace orlix::publish
