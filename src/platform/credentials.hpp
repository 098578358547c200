#pragma once
// The operating system's credential store, reduced to what the session store
// needs: one entry, written, read and deleted as an opaque blob.
// Implementations: windows/credentials_wincred.cpp (Credential Manager),
// linux/credentials_secret_service.cpp (Secret Service). Every function is safe
// to call from any thread; each call blocks until the store has answered.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "base/secret_bytes.hpp"

namespace orlix::platform {

// The largest blob a generic credential may hold on Windows (5 * 512 bytes).
// Checked on every platform so that what works here also works there.
constexpr std::size_t max_credential_blob_bytes = 2560;

// One entry, fully determined by a service name and a user name.
struct CredentialEntry {
    std::string service_name; // "orlix-launcher"
    std::string user_name;    // "session"
    std::string target_name;  // user name, '.', service name: "session.orlix-launcher"
    std::string target_alias; // always empty
    std::string comment;      // informational, never read back
};

// Forms the entry's names and checks them against the Windows limits (user
// name at most 513 bytes, target name 1 to 32767 bytes, alias and comment at
// most 256 bytes each).
Result<CredentialEntry> open_credential_entry(std::string_view service, std::string_view user);

enum class CredentialErrorKind {
    NoEntry,        // nothing stored under the entry
    NotAccessible,  // the store cannot be reached (no logon session, no Secret Service)
    Platform,       // any other failure, with the system's code
};

struct CredentialError {
    CredentialErrorKind kind = CredentialErrorKind::Platform;
    long code = 0;
    std::string message;  // the system's own words, for the failure text
};

// One line for the failure texts of the session commands.
std::string describe(const CredentialError& error);

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Replaces the entry's blob whole. Fails without writing when the blob is
    // larger than max_credential_blob_bytes.
    virtual std::optional<CredentialError> write(const CredentialEntry& entry, std::span<const std::uint8_t> blob) const = 0;
    // The entry's blob, byte for byte.
    virtual std::variant<SecretBytes, CredentialError> read(const CredentialEntry& entry) const = 0;
    virtual std::optional<CredentialError> remove(const CredentialEntry& entry) const = 0;
};

// The store of the system the launcher runs on.
std::unique_ptr<CredentialStore> make_system_credential_store();

}  // namespace orlix::platform
