#pragma once
// The commands that work on what a store already offers: channels, promote,
// revert, withdraw, status and prune. Each ends in one Exit and a last
// "done" line, as plan and push do.

#include <chrono>
#include <string>

#include "commands/command_context.hpp"
#include "tools/publish/channel_store.hpp"
#include "tools/publish/publish_run.hpp"
#include "tools/publish/report.hpp"
#include "tools/publish/store.hpp"

namespace orlix::publish {

// A channel without a catalogue starts as a copy of the live one: its
// archives and side files are given second names in the channel (links, no
// bytes rebuilt), then the channel's catalogue is written. Nothing to do when
// the channel has a catalogue or the store has none. Under the store's lock.
// Reports a "seed" step; fails with the store's text or a stranded name.
Status seed_channel(const ChannelStore& channel, Reporter& reporter);

// promote --channel NAME: the live catalogue becomes the channel's, byte for
// byte, after the channel's archives and side files got their live names.
// Refused (exit 3) when it would leave players behind, when a live name holds
// other bytes, or when the proof fails.
Exit run_promote(const ChannelStore& channel, Reporter& reporter, const CommandContext& context);

// revert --to V --as W: V's tree is rebuilt by installing it from the store
// with the launcher's own code and checked against V's file list, then pushed
// as W.
struct RevertRequest {
    std::string to;
    std::string as;
    unsigned threads = 0;
};
Exit run_revert(const RevertRequest& request, const WritableStore& store, Reporter& reporter,
                const CommandContext& context);

// withdraw V: the latest version leaves the catalogue, which goes back to the
// version V was pushed over; who is then left behind is reported.
Exit run_withdraw(const std::string& version, const WritableStore& store, Reporter& reporter);

// What players left on `held` by a catalogue whose latest is `latest` are told.
std::string stranded_advice(const std::string& held, const std::string& latest);

// status: per catalogue (the live one and each channel, or the one channel
// asked for) its steps and, for every version a player may hold, the
// archives and bytes of the way to the latest; stranded players are flagged.
Exit run_status(const StoreReader& store, const std::string& channel, Reporter& reporter);

// prune --older-than DAYS [--dry-run]: see prune_rule.hpp.
struct PruneRequest {
    unsigned older_than_days = 0;
    bool dry_run = false;
    std::chrono::system_clock::time_point now;
};
Exit run_prune(const PruneRequest& request, const WritableStore& store, Reporter& reporter);

}  // namespace orlix::publish
