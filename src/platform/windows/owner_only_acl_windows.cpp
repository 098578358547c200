/*
 * Copies the user and default owner out of the process token and builds an access list with one
 * entry for a given user. The SIDs point into the byte buffers they were read with, so those
 * buffers must outlive them.
 */
#include "platform/windows/owner_only_acl.hpp"

#include "base/handle.hpp"

namespace orlix::platform::windows {
namespace {

void close_handle(void* handle) { CloseHandle(handle); }
using TokenHandle = Handle<void, &close_handle>;

std::vector<BYTE> token_member(HANDLE token, TOKEN_INFORMATION_CLASS member) {
    DWORD size = 0;
    // This call has no buffer and serves only to learn the size.
    GetTokenInformation(token, member, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, member, buffer.data(), size, &size)) return {};
    return buffer;
}

}  // namespace

bool read_process_identity(ProcessIdentity& identity) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    const TokenHandle token(raw);
    identity.user_info = token_member(token.get(), TokenUser);
    identity.owner_info = token_member(token.get(), TokenOwner);
    return !identity.user_info.empty() && !identity.owner_info.empty();
}

std::vector<BYTE> owner_only_acl(PSID user) {
    // ACCESS_ALLOWED_ACE already includes the first DWORD of the SID, so that is taken off before
    // the whole SID is added: for a 28-byte SID, 8 + 12 - 4 + 28 = 44 bytes.
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
    std::vector<BYTE> acl(size);
    auto* list = reinterpret_cast<PACL>(acl.data());
    if (!InitializeAcl(list, size, ACL_REVISION) || !AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, user)) return {};
    return acl;
}

}  // namespace orlix::platform::windows
