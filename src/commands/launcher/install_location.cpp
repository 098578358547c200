/*
 * Gathers facts from the system first, then picks the default install directory from those facts
 * alone. The facts start out favouring the place beside the launcher. A question skipped or not
 * clearly answered therefore keeps that place.
 */
#include "commands/launcher/install_location.hpp"

#include "base/utf8_path.hpp"
#include "platform/dir_access.hpp"
#include "platform/path_kind.hpp"

namespace orlix::launcher {
namespace {

constexpr const char* client_name = "client";

}  // namespace

std::filesystem::path launcher_dir(const std::optional<std::filesystem::path>& executable) {
    // A root such as "/" is its own parent, and a bare file name has none; both end up at ".",
    // like an unknown path.
    if (executable && executable->has_parent_path() && executable->parent_path() != *executable) {
        return executable->parent_path();
    }
    return ".";
}

std::string default_install_dir_for(const std::optional<std::filesystem::path>& executable) {
    return path_to_utf8_lossy(launcher_dir(executable) / client_name);
}

std::string choose_default_install_dir(const InstallDirFacts& facts) {
    const bool stays_beside = facts.client_beside == ClientBeside::Present ||
                              facts.beside_writable == BesideWritable::Yes || !facts.player_data_dir;
    // Past this line the data folder is known to be set, so it can be dereferenced.
    if (stays_beside) return default_install_dir_for(facts.executable);
    return path_to_utf8_lossy(*facts.player_data_dir / client_name);
}

std::string default_install_dir(const platform::SystemLocations& locations) {
    InstallDirFacts facts{.executable = locations.executable_path()};
    const std::filesystem::path beside = launcher_dir(facts.executable);
    // An existing directory settles the choice, so the remaining questions are not asked.
    if (platform::path_kind(beside / client_name, platform::FollowLinks::Yes) == platform::PathKind::Directory) {
        facts.client_beside = ClientBeside::Present;
        return choose_default_install_dir(facts);
    }
    if (platform::may_create_entries_in(beside) == platform::MayCreate::No) facts.beside_writable = BesideWritable::No;
    facts.player_data_dir = locations.player_data_dir();
    return choose_default_install_dir(facts);
}

}  // namespace orlix::launcher
