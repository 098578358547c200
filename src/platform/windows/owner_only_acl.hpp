#pragma once
// The access list of the launcher's private files on Windows: one entry,
// full control for the user the launcher runs as, nobody else.

#include <windows.h>

#include <vector>

namespace orlix::platform::windows {

// The user the launcher runs as, and the owner its new files get (an
// elevated token gives them to the Administrators group instead), copied out
// of the process token.
struct ProcessIdentity {
    std::vector<BYTE> user_info;   // TOKEN_USER
    std::vector<BYTE> owner_info;  // TOKEN_OWNER
    PSID user() const { return reinterpret_cast<const TOKEN_USER*>(user_info.data())->User.Sid; }
    PSID default_owner() const { return reinterpret_cast<const TOKEN_OWNER*>(owner_info.data())->Owner; }
};

// False, with GetLastError set, when the token cannot be read.
bool read_process_identity(ProcessIdentity& identity);

// A DACL whose single entry allows FILE_ALL_ACCESS to `user`. Empty, with
// GetLastError set, when it cannot be built.
std::vector<BYTE> owner_only_acl(PSID user);

}  // namespace orlix::platform::windows
