#pragma once

#include <optional>
#include <string>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// status: per catalogue (the live one and each channel, or the one channel
// asked for) its steps and, for every version a player may hold, the
// archives and bytes of the way to the latest; stranded players are flagged.
// Each catalogue's revision, expiry and signature are shown too; a catalogue
// a launcher that checks would refuse fails the command (exit 1).
struct StatusChecks {
    std::optional<std::string> public_key;  // none: signatures are not checked
    Clock::time_point now = Clock::now();
};
Exit run_status(const StoreReader& store, const std::string& channel, Reporter& reporter,
                const StatusChecks& checks = {});

}  // namespace orlix::publish
