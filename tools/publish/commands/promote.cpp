// Channels made from the live catalogue, and promote, which makes the live
// catalogue the channel's: both give a catalogue's files second names in the
// other tree (hard links or copies on the store's side, never rebuilt), and
// write the catalogue last.

#include "tools/publish/commands/promote.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include "commands/updater/catalogue_members.hpp"
#include "commands/updater/update_plan.hpp"
#include "tools/publish/commands/catalogue_publish.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/rules/catalogue_views.hpp"
#include "tools/publish/stores/store_lock.hpp"
#include "tools/publish/stores/store_read.hpp"
#include "tools/publish/trees/proof.hpp"

namespace orlix::publish {
namespace {

// Both names are relative to the parent store, also for a channel's files, since one store makes
// the copy.
struct Copy {
    std::string from;  // full names in the store
    std::string to;
};

// Shared by plan_copies, which finds such a name before anything is written, and make_copies,
// which can meet one that appeared since.
std::string stranded_name_text(const std::string& name) {
    return "The store already holds " + name + " with other content than the catalogue being copied offers under "
           "that name. Caches may hold it: publish under a new version, or delete it after making sure nobody "
           "fetched it.";
}

// The archives the catalogue names and the side files of its versions, as
// `source` holds them. An archive a step needs must be there; withdrawn ones
// may have been pruned.
Result<std::vector<std::string>> offered_files(const StoreReader& source, const StoredCatalogue& catalogue) {
    std::vector<std::string> names;
    std::vector<std::string> versions{catalogue.history.latest_version};
    // Withdrawn steps count too: players may still hold those versions, and the side files go
    // along where they exist.
    for (const auto* steps : {&catalogue.history.versions, &catalogue.withdrawn}) {
        for (const auto& entry : *steps) versions.push_back(entry.version);
    }
    std::set<std::string> withdrawn_archives;
    for (const auto& entry : catalogue.withdrawn) {
        const auto kind = entry.type == updater::catalogue::base_type ? updater::ArchiveKind::Base : updater::ArchiveKind::Patch;
        // With an empty first argument the result still has one character before the archive's
        // name; substr(1) drops it so that the names compare equal to those from archives_named.
        withdrawn_archives.insert(updater::archive_url("", entry.version, kind).substr(1));
    }
    for (const std::string& archive : archives_named(catalogue)) {
        auto size = source.size_of(archive);
        if (!size) return size.failure();
        if (*size) {
            names.push_back(archive);
            continue;
        }
        // Only absence is excused. A withdrawn archive that is still in the source was added above
        // and is copied like the others.
        if (withdrawn_archives.count(archive)) continue;
        return fail(source.describe() + " holds no " + archive + ", which its catalogue offers.");
    }
    for (const std::string& version : versions) {
        const std::string side = file_list_name(version);
        // The latest version is normally also the version of a step, so the same side file would
        // otherwise be listed and copied twice.
        if (std::find(names.begin(), names.end(), side) != names.end()) continue;
        auto size = source.size_of(side);
        if (!size) return size.failure();
        // A missing side file is passed over without an error; run_promote checks separately for
        // the one it cannot do without.
        if (*size) names.push_back(side);
    }
    return names;
}

// The copies still to make; a name already there must hold the same bytes.
Result<std::vector<Copy>> plan_copies(const WritableStore& store, const std::string& from_prefix,
                                      const std::string& to_prefix, const std::vector<std::string>& names,
                                      std::vector<std::string>& refusals) {
    // Clashing names are gathered in `refusals` instead of ending the loop, so that a promote can
    // show them all at once. A failed Result means only that the store could not answer.
    std::vector<Copy> copies;
    for (const std::string& name : names) {
        // With a prefix of "beta/", say, seeding turns a.zip into a copy from a.zip to beta/a.zip,
        // and promoting turns the same name into one from beta/a.zip to a.zip.
        Copy copy{from_prefix + name, to_prefix + name};
        auto there = store.size_of(copy.to);
        if (!there) return there.failure();
        if (!*there) {
            copies.push_back(std::move(copy));
            continue;
        }
        // Equal bytes need no copy, which lets a run that was interrupted halfway be started
        // again.
        auto same = same_stored_file(store, copy.from, copy.to);
        if (!same) return same.failure();
        if (!*same) refusals.push_back(stranded_name_text(copy.to));
    }
    return copies;
}

// Gives each copy its name; how many became second files rather than links
// (a store without links, a server's copy), which the lines tell too.
Result<std::size_t> make_copies(const WritableStore& store, const std::vector<Copy>& copies, Reporter& reporter) {
    std::size_t copied = 0;
    for (const Copy& copy : copies) {
        auto made = store.copy_new(copy.from, copy.to);
        if (!made) return made.failure();
        // The name was free when the copies were planned, so it has appeared since. The bytes are
        // compared again, and other content stops the run before the catalogue can offer it.
        if (*made == SecondName::AlreadyExists) {
            auto same = same_stored_file(store, copy.from, copy.to);
            if (!same) return same.failure();
            if (!*same) return fail(stranded_name_text(copy.to));
            reporter.step({{"step", "publish"}, {"name", copy.to}, {"result", "already there"}},
                          "Linked " + copy.to + " (from " + copy.from + ")");
            continue;
        }
        const bool linked = *made == SecondName::Linked;
        // Only real copies are counted; links and names already there take no further space.
        if (!linked) ++copied;
        reporter.step({{"step", "publish"}, {"name", copy.to}, {"result", "created"}, {"made", linked ? "link" : "copy"}},
                      (linked ? "Linked " : "Copied ") + copy.to + " (from " + copy.from + ")");
    }
    return copied;
}

// Every version the live catalogue names must sort before the channel's
// latest, or players on it would not be offered the channel's.
std::optional<std::string> order_refusal(const StoredCatalogue& live, const std::string& latest) {
    // The current base is named apart because the steps need not contain it.
    std::vector<std::string> named{live.history.latest_version, live.history.current_base};
    for (const auto* steps : {&live.history.versions, &live.withdrawn}) {
        for (const auto& entry : *steps) named.push_back(entry.version);
    }
    for (const std::string& version : named) {
        // Byte order is not number order: 1.10 sorts before 1.9, because "1" is less than "9" at
        // the first difference, so a channel at 1.10 is refused while the live catalogue names
        // 1.9. The same version on both sides is allowed. The first version that breaks the order
        // ends the check.
        if (version == latest || updater::version_sorts_before(version, latest)) continue;
        return "The channel's latest version \"" + latest + "\" does not sort after the live version \"" + version +
               "\" byte by byte, so players on it would never be offered the channel's.";
    }
    return std::nullopt;
}

// Live players whom the live catalogue moves on (or who are current) and the
// channel's would leave behind.
std::vector<std::string> newly_stranded(const StoredCatalogue& live, const StoredCatalogue& channel) {
    // An empty version among these stands for a fresh installation, as the refusal text in
    // run_promote shows.
    std::vector<std::string> held = versions_players_hold(live.history, live.withdrawn);
    held.push_back(live.history.latest_version);
    std::vector<std::string> stranded;
    for (const std::string& version : held) {
        // Players whom the live catalogue already leaves behind lose nothing by the promotion, so
        // they must not block it.
        if (!player_path(version, live.history).reaches_latest) continue;
        if (!player_path(version, channel.history).reaches_latest) stranded.push_back(version);
    }
    return stranded;
}

}  // namespace

// Does nothing, and succeeds, when the channel already has a catalogue or the live store has none
// to start from. Otherwise the files get their channel names first and the catalogue is written
// last, so a run that stops between leaves the channel without a catalogue and the next call
// starts over.
Status seed_channel(const ChannelStore& channel, Reporter& reporter, const CatalogueSigning& signing) {
    const WritableStore& store = channel.store();
    // The lock is on the parent store and taken before either catalogue is read, so the decision
    // and the writes rest on the same state for everyone who takes this lock.
    auto lock = StoreLock::take(store);
    if (!lock) return lock.failure();
    auto own = read_catalogue(channel);
    if (!own) return own.failure();
    if (own->text) return Ok{};
    auto live = read_catalogue(store);
    if (!live) return live.failure();
    if (!live->text) return Ok{};
    auto live_document = parse_json(*live->text);
    if (!live_document) return fail("The store's catalogue cannot be read: " + live_document.error());
    // A signed store's channels are signed too.
    auto unsigned_refused = signing_refusal(store, live->text, signing);
    if (!unsigned_refused) return unsigned_refused.failure();
    if (*unsigned_refused) return fail(**unsigned_refused);
    auto names = offered_files(store, *live);
    if (!names) return names.failure();
    std::vector<std::string> refusals;
    auto copies = plan_copies(store, "", channel.prefix(), *names, refusals);
    if (!copies) return copies.failure();
    // Only the first clash is told, since a Status carries a single text.
    if (!refusals.empty()) return fail(refusals.front());
    auto copied = make_copies(store, *copies, reporter);
    if (!copied) return copied.failure();
    auto scratch = store.make_scratch();
    if (!scratch) return fail("The store's scratch directory cannot be made: " + scratch.error());
    ScratchGuard guard(store);
    // The channel's revisions go on from the live one's: a test build that
    // read the live catalogue first does not take the channel for older.
    auto written = publish_catalogue(channel, {std::nullopt, *live_document, *live_document}, signing, *scratch, reporter);
    if (!written) return written.failure();
    // names->size() counts all offered files, also those already in place, while *copied counts
    // just the ones made as second files. With 12 files and 3 copies the text is "12 files given
    // second names, 3 of them as copies".
    const std::string files = std::to_string(names->size()) + " files " +
                              (*copied ? "given second names, " + std::to_string(*copied) + " of them as copies" : "linked");
    reporter.step({{"step", "seed"}, {"channel", channel.name()}, {updater::catalogue::latest_version, live->history.latest_version},
                   {"files", names->size()}, {"copied", *copied}},
                  "The channel " + channel.name() + " starts from the live catalogue (latestVersion " +
                      live->history.latest_version + ", " + files + ").");
    return Ok{};
}

// Everything that can refuse comes before the first file gets its live name: signing, version
// order, stranded players, clashing names and then the proof, which rebuilds versions from the
// archives. Only then are the files copied and the live catalogue replaced. The store lock is held
// to the end, so the catalogue compared at the start is the one replaced.
Exit run_promote(const ChannelStore& channel, Reporter& reporter, const CommandContext& context,
                 const CatalogueSigning& signing) {
    const WritableStore& store = channel.store();
    auto lock = StoreLock::take(store);
    if (!lock) return failed(reporter, lock.error());
    auto offered = read_catalogue(channel);
    if (!offered) return failed(reporter, offered.error());
    if (!offered->text) return failed(reporter, channel.describe() + " has no catalogue; push to the channel first.");
    auto live = read_catalogue(store);
    if (!live) return failed(reporter, live.error());
    // A reference into `offered`, which must therefore stay unmoved until the function returns.
    const std::string& latest = offered->history.latest_version;
    auto offered_document = parse_json(*offered->text);
    if (!offered_document) return failed(reporter, "The channel's catalogue cannot be read: " + offered_document.error());
    if (live->text) {
        auto live_document = parse_json(*live->text);
        if (!live_document) return failed(reporter, "The store's catalogue cannot be read: " + live_document.error());
        // Revision and expiry belong to each catalogue; what they offer is compared.
        if (same_offer(*live_document, *offered_document)) {
            return finish(reporter, Exit::Done, "unchanged", "The live catalogue already offers what the channel offers.");
        }
    }
    // Both catalogues are checked, so an unsigned run is refused when either the live store or the
    // channel was signed.
    for (const StoreReader* signed_one : {static_cast<const StoreReader*>(&store), static_cast<const StoreReader*>(&channel)}) {
        auto text = signed_one == &store ? live->text : offered->text;
        auto unsigned_refused = signing_refusal(*signed_one, text, signing);
        if (!unsigned_refused) return failed(reporter, unsigned_refused.error());
        if (*unsigned_refused) return refused(reporter, {**unsigned_refused}, "Nothing was promoted.");
    }

    std::vector<std::string> refusals;
    // Without a live catalogue there is no version to sort after and no player to leave behind.
    if (live->text) {
        if (auto refused = order_refusal(*live, latest)) refusals.push_back(*refused);
        for (const std::string& held : newly_stranded(*live, *offered)) {
            refusals.push_back(std::string("Players on ") + (held.empty() ? "no version (fresh installations)" : "\"" + held + "\"") +
                               " would be left behind: the channel's catalogue offers them no way to \"" + latest +
                               "\". Push the channel again from the live catalogue's latest version.");
        }
    }
    auto build = read_file_list(channel, latest);
    if (!build) return failed(reporter, build.error());
    // Recorded as a refusal instead of returning, so the other reasons are still collected. The
    // proof reads **build further down, which is valid only because a non-empty `refusals` returns
    // first.
    if (!*build) refusals.push_back(channel.describe() + " holds no file list for \"" + latest + "\", so the proof has nothing to compare with.");
    auto names = offered_files(channel, *offered);
    // The partition is stable: each group keeps the order offered_files gave it, and a name counts
    // as a side file when it starts with "files/".
    if (!names) return failed(reporter, names.error());
    // Archives first, side files after them, the catalogue last.
    std::stable_partition(names->begin(), names->end(), [](const std::string& name) { return name.rfind("files/", 0) != 0; });
    auto copies = plan_copies(store, channel.prefix(), "", *names, refusals);
    if (!copies) return failed(reporter, copies.error());
    if (!refusals.empty()) return refused(reporter, refusals, "Nothing was promoted.");

    auto scratch = store.make_scratch();
    if (!scratch) return failed(reporter, "The store's scratch directory cannot be made: " + scratch.error());
    ScratchGuard guard(store);
    ProofInput proof{offered->history, **build, latest,
                     [&](const std::string& name) -> Result<std::filesystem::path> {
                         // Live versions the channel no longer names are rebuilt from the live archives.
                         auto own = channel.local_archive(name);
                         // The channel's own archive wins; whatever the reason it cannot be had,
                         // the live store is asked next, and its error is the one reported.
                         return own ? own : store.local_archive(name);
                     },
                     *scratch, std::max(1u, std::thread::hardware_concurrency()), {}, {}};
    // The proof must also cover players on live versions that the channel's catalogue no longer
    // names, so those versions and the steps that build them are added.
    if (live->text) {
        for (const std::string& held : versions_players_hold(live->history, live->withdrawn)) {
            // The empty version has no files to rebuild, so it is left out here.
            if (!held.empty()) proof.also_held.push_back(held);
        }
        proof.also_held.push_back(live->history.latest_version);
        for (const auto* steps : {&live->history.versions, &live->withdrawn, &offered->withdrawn}) {
            // Withdrawn steps of both catalogues are included, since a held version may be
            // reachable only through them.
            proof.earlier_steps.insert(proof.earlier_steps.end(), steps->begin(), steps->end());
        }
    }
    auto proven = prove_catalogue(proof, context, [&](const ProvenPath& path) {
        reporter.step(proven_json(path), proven_text(path));
    });
    reporter.end_progress();
    // A failed proof ends as a refusal, and at this point no live name has been created.
    if (!proven) return refused(reporter, {proven.error()}, "Nothing was promoted.");

    // If this stops halfway, the names already made stay, but the live catalogue is still the old
    // one. A later run finds them with equal bytes and makes only the rest.
    if (auto made = make_copies(store, *copies, reporter); !made) return failed(reporter, made.error());
    // The live catalogue anew, at the live revision + 1: never the channel's.
    auto written = publish_catalogue(store, {live->text, std::move(*offered_document), std::nullopt}, signing, *scratch, reporter);
    if (!written) return failed(reporter, written.error());
    return finish(reporter, Exit::Done, "ok",
                  "The live catalogue now offers what " + channel.describe() + " offers." + signing_summary(signing));
}

}  // namespace orlix::publish
