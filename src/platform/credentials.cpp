/*
 * Builds the entry that names a stored session and words a store's failure as one line. Lengths
 * are checked in bytes before the entry is handed out, so a caller gets names within the limits or
 * a failure.
 */
#include "platform/credentials.hpp"

#include "base/identity.hpp"

namespace orlix::platform {

Result<CredentialEntry> open_credential_entry(std::string_view service, std::string_view user) {
    CredentialEntry entry;
    entry.service_name = std::string(service);
    entry.user_name = std::string(user);
    entry.target_name = std::string(user) + "." + std::string(service);
    entry.comment = "Session of the Orlix launcher " + std::string(identity::version);
    if (entry.user_name.size() > 513) return fail("credential user name is longer than 513 bytes");
    // The user name has passed its own check by now, so at 513 bytes plus the dot it leaves 32253
    // bytes for the service name.
    if (entry.target_name.empty() || entry.target_name.size() > 32767) {
        return fail("credential target name must be 1 to 32767 bytes long");
    }
    if (entry.comment.size() > 256) return fail("credential comment is longer than 256 bytes");
    return entry;
}

std::string describe(const CredentialError& error) {
    switch (error.kind) {
        case CredentialErrorKind::NoEntry: return "No session is stored in the credential store";
        case CredentialErrorKind::NotAccessible:
            return "The credential store is not accessible" + (error.message.empty() ? "" : ": " + error.message);
        // Leaves the switch for the general text below, the one that shows the code.
        case CredentialErrorKind::Platform: break;
    }
    return "Credential store failure: " + error.message + " (code " + std::to_string(error.code) + ")";
}

}  // namespace orlix::platform
