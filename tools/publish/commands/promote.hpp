#pragma once
// promote, and the copy of the live catalogue a channel starts from.

#include "commands/command_context.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/signing/signing_setup.hpp"
#include "tools/publish/stores/channel_store.hpp"

namespace orlix::publish {

// A channel without a catalogue starts as a copy of the live one: its
// archives and side files are given second names in the channel (links, no
// bytes rebuilt), then the channel's catalogue is written. Nothing to do when
// the channel has a catalogue or the store has none. Under the store's lock.
// Reports a "seed" step; fails with the store's text or a stranded name.
// Its catalogue continues the live one's revision, signed as `signing` says.
Status seed_channel(const ChannelStore& channel, Reporter& reporter, const CatalogueSigning& signing = {});

// promote --channel NAME: the live catalogue offers what the channel's does,
// after the channel's archives and side files got their live names; written
// anew at the live revision + 1 and signed. "unchanged" when both offer the
// same, revision and expiry aside. Refused (exit 3) when it would leave
// players behind, when a live name holds other bytes, when the proof fails,
// or when a signed store would go unsigned.
Exit run_promote(const ChannelStore& channel, Reporter& reporter, const CommandContext& context,
                 const CatalogueSigning& signing = {});

}  // namespace orlix::publish
