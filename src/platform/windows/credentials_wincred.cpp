// The session entry in the Windows Credential Manager: one generic credential
// under the target name, enterprise persistence, the blob as given.

#include <windows.h>
#include <wincred.h>

#include "base/handle.hpp"
#include "platform/credentials.hpp"
#include "platform/os_error_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace orlix::platform {
namespace {

// Reads through `credential` without a check, so it must not be null.
void free_credential(CREDENTIALW* credential) {
    // The blob inside the system's copy is zeroed before it is released.
    if (credential->CredentialBlob && credential->CredentialBlobSize > 0) {
        // Unlike a plain memset, SecureZeroMemory is not optimised away although the memory is
        // freed right after.
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    }
    CredFree(credential);
}
using CredentialHandle = Handle<CREDENTIALW, &free_credential>;

// Must run straight after the failed call, since another system call may replace the thread's last
// error. The code is saved first for the same reason, before os_error is asked for the message.
CredentialError classify_last_error() {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return {CredentialErrorKind::NoEntry, static_cast<long>(code), os_error(code).message};
    if (code == ERROR_NO_SUCH_LOGON_SESSION) {
        return {CredentialErrorKind::NotAccessible, static_cast<long>(code), os_error(code).message};
    }
    return {CredentialErrorKind::Platform, static_cast<long>(code), os_error(code).message};
}

// Holds no state: each call finds its credential by the entry's target name and the generic type,
// so write, read and remove must be given the same target name to meet.
class WinCredStore final : public CredentialStore {
public:
    std::optional<CredentialError> write(const CredentialEntry& entry, std::span<const std::uint8_t> blob) const override {
        // mingw-w64's CRED_MAX_CREDENTIAL_BLOB_SIZE says 512 and Wine checks
        // nothing, so the system's real limit is enforced here.
        if (blob.size() > max_credential_blob_bytes) {
            return CredentialError{CredentialErrorKind::Platform, ERROR_INVALID_PARAMETER, os_error(ERROR_INVALID_PARAMETER).message};
        }
        // CREDENTIALW holds bare pointers, so these strings and `copy` have to stay alive and
        // unchanged until CredWriteW returns. They are not const because the structure's fields
        // are not.
        std::wstring target = windows::to_wide(entry.target_name);
        std::wstring alias = windows::to_wide(entry.target_alias);
        std::wstring comment = windows::to_wide(entry.comment);
        std::wstring user = windows::to_wide(entry.user_name);
        SecretBytes copy(blob);  // CREDENTIALW takes a non-const pointer

        CREDENTIALW credential{};
        credential.Flags = 0;
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.Comment = comment.data();
        credential.CredentialBlobSize = static_cast<DWORD>(copy.size());
        // An empty blob is passed as a null pointer with size 0.
        credential.CredentialBlob = copy.size() > 0 ? copy.data() : nullptr;
        credential.Persist = CRED_PERSIST_ENTERPRISE;
        credential.AttributeCount = 0;
        credential.Attributes = nullptr;
        credential.TargetAlias = alias.data();  // an empty string, not a null pointer
        credential.UserName = user.data();
        // With flags 0, a credential already stored under this target name and type is replaced,
        // blob included.
        if (!CredWriteW(&credential, 0)) return classify_last_error();
        return std::nullopt;
    }

    std::variant<SecretBytes, CredentialError> read(const CredentialEntry& entry) const override {
        const std::wstring target = windows::to_wide(entry.target_name);
        CREDENTIALW* raw = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) return classify_last_error();
        // Takes ownership at once, so the system's buffer is zeroed and freed on every way out.
        CredentialHandle credential(raw);
        // The result is built before `credential` is destroyed, which wipes the blob it reads
        // from.
        return SecretBytes(std::span<const std::uint8_t>(credential->CredentialBlob, credential->CredentialBlobSize));
    }

    std::optional<CredentialError> remove(const CredentialEntry& entry) const override {
        const std::wstring target = windows::to_wide(entry.target_name);
        // Removing an entry that does not exist is reported as NoEntry, not as success; a caller
        // that only wants it gone must accept that kind.
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return classify_last_error();
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store() { return std::make_unique<WinCredStore>(); }

}  // namespace orlix::platform
