/*
 * Keeps one session in the credential store, as session text encoded in UTF-16LE, and reads it
 * back by the same steps in reverse. Storing, loading and deleting open the same entry, so they
 * act on the same record. Errors from the store become failure texts through describe, except that
 * a missing entry is a normal answer when loading or deleting.
 */
#include "commands/auth/session_store.hpp"

#include "base/text_encoding.hpp"

namespace orlix::auth {
namespace {

using platform::CredentialError;
using platform::CredentialErrorKind;

Result<platform::CredentialEntry> session_entry() { return platform::open_credential_entry("orlix-launcher", "session"); }

}  // namespace

Status store_session(const platform::CredentialStore& store, const SessionResult& session) {
    auto entry = session_entry();
    if (!entry) return entry.failure();
    const SecretText text = write_session_text(session);
    const std::size_t units = text::utf16_length(text.text());
    // Measured in UTF-16 units because the blob holds two bytes for each: an ASCII letter takes
    // one unit, a character beyond U+FFFF takes two.
    if (units > max_session_text_units) {
        return fail("Session is too long for the credential store: " + std::to_string(units) +
                    " UTF-16 code units, at most " + std::to_string(max_session_text_units));
    }
    const SecretBytes blob = text::encode_utf16le(text.text());
    if (auto error = store.write(*entry, blob.span())) return fail(platform::describe(*error));
    return Ok{};
}

Result<std::optional<SessionResult>> load_session(const platform::CredentialStore& store) {
    auto entry = session_entry();
    if (!entry) return entry.failure();
    auto read = store.read(*entry);
    // The read yields either an error or the blob; the std::get below would throw if an error got
    // past this branch.
    if (const auto* error = std::get_if<CredentialError>(&read)) {
        if (error->kind == CredentialErrorKind::NoEntry) return std::optional<SessionResult>{};
        return fail(platform::describe(*error));
    }
    const SecretBytes& blob = std::get<SecretBytes>(read);
    auto text = text::decode_utf16le(blob.span());
    if (!text) return text.failure();
    auto session = parse_session_text(text->text());
    if (!session) return session.failure();
    return std::optional<SessionResult>(std::move(*session));
}

Status delete_session(const platform::CredentialStore& store) {
    auto entry = session_entry();
    if (!entry) return entry.failure();
    const auto error = store.remove(*entry);
    // Either way no entry is left, so deleting twice in a row succeeds both times.
    if (!error || error->kind == CredentialErrorKind::NoEntry) return Ok{};
    return fail(platform::describe(*error));
}

}  // namespace orlix::auth
