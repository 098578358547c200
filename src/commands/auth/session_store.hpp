#pragma once
// The signed-in session kept between runs in the system's credential store,
// under the entry ("orlix-launcher", "session"), as the session text encoded
// in UTF-16LE. These calls block; commands run them on the blocking pool.

#include <optional>

#include "base/result.hpp"
#include "commands/auth/session.hpp"
#include "platform/credentials.hpp"

namespace orlix::auth {

// At most this many UTF-16 code units of session text fit in a credential.
constexpr std::size_t max_session_text_units = platform::max_credential_blob_bytes / 2;

// Replaces the stored session. Fails, writing nothing, when the session text
// is longer than max_session_text_units, or when the store refuses the write.
Status store_session(const platform::CredentialStore& store, const SessionResult& session);

// The stored session, or nothing when none is stored. Fails when the store
// cannot be read or its blob is not a session text (odd length, unpaired
// surrogate, not a session record); the entry is left as it is.
Result<std::optional<SessionResult>> load_session(const platform::CredentialStore& store);

// Removes the stored session; succeeds as well when none was stored.
Status delete_session(const platform::CredentialStore& store);

}  // namespace orlix::auth
