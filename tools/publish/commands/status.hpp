#pragma once

#include <string>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// status: per catalogue (the live one and each channel, or the one channel
// asked for) its steps and, for every version a player may hold, the
// archives and bytes of the way to the latest; stranded players are flagged.
Exit run_status(const StoreReader& store, const std::string& channel, Reporter& reporter);

}  // namespace orlix::publish
