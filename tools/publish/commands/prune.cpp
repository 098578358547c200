// prune: archives no catalogue needs any more leave the store once they have
// been unneeded for longer than the grace period. The record of since when
// is written before any archive goes, and no catalogue is ever written.

#include "tools/publish/commands/prune.hpp"

#include <optional>

#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/rules/prune_rule.hpp"
#include "tools/publish/stores/store_lock.hpp"
#include "tools/publish/stores/store_read.hpp"

namespace orlix::publish {
namespace {

// What every catalogue of the store needs, by full name.
Result<std::set<std::string>> needed_by_every_catalogue(const WritableStore& store) {
    std::set<std::string> needed;
    const auto add = [&](const StoreReader& view, const std::string& prefix) -> Status {
        auto catalogue = read_catalogue(view);
        if (!catalogue) return catalogue.failure();
        if (!catalogue->text) return Ok{};
        for (const std::string& name : archives_needed(catalogue->history, catalogue->withdrawn)) needed.insert(prefix + name);
        return Ok{};
    };
    if (auto live = add(store, ""); !live) return live.failure();
    auto channels = list_channels(store);
    if (!channels) return channels.failure();
    if (!*channels) return fail(cannot_list_text);
    for (const std::string& channel : **channels) {
        const ChannelReader view(store, channel);
        if (auto one = add(view, channel_prefix(channel)); !one) return one.failure();
    }
    return needed;
}

void report(Reporter& reporter, const PruneCandidate& candidate, const std::string& result, const std::string& text) {
    reporter.step({{"step", "prune"}, {"name", candidate.name}, {"since", utc_text(candidate.since)}, {"result", result}},
                  text + candidate.name + " (unneeded since " + utc_text(candidate.since) + ")");
}

}  // namespace

Exit run_prune(const PruneRequest& request, const WritableStore& store, Reporter& reporter) {
    const auto failed = [&](const std::string& text) { return finish(reporter, Exit::Failure, "failed", text); };
    // A dry run writes nothing and needs no lock; a real one keeps pushes out
    // while it decides and deletes.
    std::optional<StoreLock> lock;
    if (!request.dry_run) {
        auto taken = StoreLock::take(store);
        if (!taken) return failed(taken.error());
        lock.emplace(std::move(*taken));
    }
    auto names = store.list_names("");
    if (!names) return failed(names.error());
    if (!*names) return failed(cannot_list_text);
    auto needed = needed_by_every_catalogue(store);
    if (!needed) return failed(needed.error());
    auto record_text = store.read_small(prune_record_name);
    if (!record_text) return failed(record_text.error());
    PruneRecord record;
    if (*record_text) {
        auto parsed = parse_prune_record(**record_text);
        if (!parsed) return failed(parsed.error());
        record = std::move(*parsed);
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(request.now.time_since_epoch()).count();
    const std::int64_t grace = std::int64_t{request.older_than_days} * 86400;
    const PruneDecision decision = decide_prune(**names, *needed, record, now, grace);

    for (const auto& candidate : decision.waiting) report(reporter, candidate, "waiting", "Unneeded, within the grace period: ");
    if (request.dry_run) {
        for (const auto& candidate : decision.removable) report(reporter, candidate, "removable", "Would remove: ");
        return finish(reporter, Exit::Done, "ok",
                      "Dry run: " + std::to_string(decision.removable.size()) + " archive(s) would be removed, " +
                          std::to_string(decision.waiting.size()) + " wait for the grace period; nothing was changed.");
    }
    // The record first: an archive is deleted only once the time it became
    // unneeded is kept, so a crash leaves nothing younger than it seems.
    const std::string text = prune_record_text(decision.record);
    if (*record_text != text) {
        if (auto written = store.replace_small(prune_record_name, *record_text, text); !written) return failed(written.error());
    }
    PruneRecord left = decision.record;
    for (const auto& candidate : decision.removable) {
        if (auto removed = store.remove_file(candidate.name); !removed) return failed(removed.error());
        left.erase(candidate.name);
        report(reporter, candidate, "removed", "Removed: ");
    }
    if (!decision.removable.empty()) {
        if (auto written = store.replace_small(prune_record_name, text, prune_record_text(left)); !written) {
            return failed(written.error());
        }
    }
    return finish(reporter, Exit::Done, "ok",
                  std::to_string(decision.removable.size()) + " archive(s) removed, " +
                      std::to_string(decision.waiting.size()) + " wait for the grace period.");
}

}  // namespace orlix::publish
