/*
 * Gives prune its entry point and its request; the caller supplies the current time, which the
 * grace period is measured against.
 */
#pragma once

#include <chrono>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// prune --older-than DAYS [--dry-run]: see prune_rule.hpp.
struct PruneRequest {
    unsigned older_than_days = 0;
    bool dry_run = false;
    std::chrono::system_clock::time_point now;
};
Exit run_prune(const PruneRequest& request, const WritableStore& store, Reporter& reporter);

}  // namespace orlix::publish
