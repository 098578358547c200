#pragma once
// plan: what push would do, reported line by line, with nothing written to
// the store.

#include "tools/publish/commands/publish_run.hpp"

namespace orlix::publish {

// The archive is packed into the system's temporary directory to learn its
// size, then deleted.
Exit run_plan(const PublishRequest& request, const WritableStore& store, Reporter& reporter);

}  // namespace orlix::publish
