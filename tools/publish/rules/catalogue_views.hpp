#pragma once
// Decisions over catalogues that promote, revert, withdraw, status and prune
// share: who a catalogue strands, which archives a path or a proof still
// needs, and the catalogue a withdrawal leaves. Pure logic: no disk, no
// network.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "commands/updater/update_plan.hpp"
#include "commands/updater/version_catalogue.hpp"
#include "tools/publish/rules/catalogue_writer.hpp"
#include "tools/publish/rules/push_plan.hpp"

namespace orlix::publish {

// "windows/<version>.delta.zip": the store name of a patch step's delta archive.
std::string delta_archive_name(const std::string& version);

// The steps a catalogue records as withdrawn (none when it records none or
// the member is not a list of steps).
std::vector<updater::VersionEntry> withdrawn_steps(const std::string& catalogue_text);

// Every version a player may hold: held_versions() of the catalogue, then the
// withdrawn ones it does not name any more.
std::vector<std::string> versions_players_hold(const updater::VersionHistory& history,
                                               const std::vector<updater::VersionEntry>& withdrawn);

// The steps that made `version` for its players, oldest first: its base,
// then the patches after it, following previousVersion back through the
// catalogue's steps and then `earlier` ones (withdrawn, or an older
// catalogue's). None when the steps do not say.
std::optional<std::vector<updater::PlanItem>> install_steps(const std::string& version,
                                                            const updater::VersionHistory& history,
                                                            const std::vector<updater::VersionEntry>& earlier = {});

// Whether the proof's fresh installation stands for a held version: its tree
// passed through that version and went on the same way, or the version's
// update starts over from the same base. Otherwise the proof rebuilds the
// version's own tree from install_steps().
bool fresh_tree_covers(const PlayerPath& fresh, const PlayerPath& held);

// One held version under a catalogue: what its player fetches, run after run.
struct HeldPath {
    PlayerPath path;
    bool withdrawn = false;
    std::uint64_t bytes = 0;   // archives missing from the sizes count 0
    bool stranded() const { return !path.reaches_latest; }
};

// Status of one catalogue: one HeldPath per version a player may hold
// (a fresh installation first), with the bytes from `sizes`.
std::vector<HeldPath> catalogue_paths(const updater::VersionHistory& history,
                                      const std::vector<updater::VersionEntry>& withdrawn,
                                      const std::map<std::string, std::uint64_t>& sizes);

// The archives any player path fetches (a step's delta archive too, while
// the step offers one), or any proof installs to rebuild a
// version players hold that the fresh installation does not stand for, under
// this catalogue: what prune must keep. Versions a new base took over need
// none of their old archives.
std::set<std::string> archives_needed(const updater::VersionHistory& history,
                                      const std::vector<updater::VersionEntry>& withdrawn);

// The versions in `held` whose players `history` would leave behind: no run
// of the launcher brings them to its latestVersion.
std::vector<std::string> stranded_by(const updater::VersionHistory& history, const std::vector<std::string>& held);

// The catalogue after withdrawing `version`: its steps move to the
// "withdrawn" member, latestVersion goes back to the version it was pushed
// over, currentBase to the last base left when it was the base. Fails with a
// refusal text: not the latest version, nothing to go back to, a catalogue
// that cannot be read.
struct Withdrawal {
    std::string catalogue_text;
    updater::VersionHistory history;
    std::vector<updater::VersionEntry> withdrawn;  // all of them, this one included
};
Result<Withdrawal> withdraw_version(const std::string& catalogue_text, const std::string& version);

// What players left on `held` by a catalogue whose latest is `latest` are told.
std::string stranded_advice(const std::string& held, const std::string& latest);

}  // namespace orlix::publish
