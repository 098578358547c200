#pragma once
// The default installation directory: "client" beside the launcher, unless
// the player may not create it there -- a launcher installed for the whole
// machine (/usr/bin, Program Files) -- and none is there already; then
// "client" in the player's own data folder.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/locations.hpp"

namespace orlix::launcher {

// The directory "client" inside the executable's parent directory, or inside
// "." when the path is unknown or has no parent; as text, with what cannot be
// represented replaced by U+FFFD.
std::string default_install_dir_for(const std::optional<std::filesystem::path>& executable);

// The directory the launcher's executable lies in ("." when unknown).
std::filesystem::path launcher_dir(const std::optional<std::filesystem::path>& executable);

enum class ClientBeside { Missing, Present };
enum class BesideWritable { No, Yes };

// What the choice is made from, as the system answered.
struct InstallDirFacts {
    std::optional<std::filesystem::path> executable;
    ClientBeside client_beside = ClientBeside::Missing;  // a "client" directory beside the launcher
    BesideWritable beside_writable = BesideWritable::Yes;  // the player may create entries there
    std::optional<std::filesystem::path> player_data_dir;
};

// Beside the launcher when a "client" is there already, when the player may
// create it there, or when the player's data folder is unknown; otherwise
// "client" in the player's data folder. As text, lossy as above.
std::string choose_default_install_dir(const InstallDirFacts& facts);

// Asks the system (without creating anything) and chooses.
std::string default_install_dir(const platform::SystemLocations& locations);

}  // namespace orlix::launcher
