#include "platform/dir_access.hpp"

#include <unistd.h>

namespace orlix::platform {

// Write and search permission on a directory is what creating an entry in it
// takes; access(2) asks as the real user, which is the player.
MayCreate may_create_entries_in(const std::filesystem::path& directory) {
    return ::access(directory.c_str(), W_OK | X_OK) == 0 ? MayCreate::Yes : MayCreate::No;
}

}  // namespace orlix::platform
