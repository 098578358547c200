/*
 * Keeps the blobs in a map behind one mutex, so calls from several threads take turns. The
 * interface calls write, read and remove check the stored failure before they touch the map.
 * session_blob, set_session_blob and write_count skip that check, so a test can prepare and
 * inspect the contents while the store is failing.
 */
#include "support/memory_credential_store.hpp"

namespace orlix::test {

using platform::CredentialError;
using platform::CredentialErrorKind;

std::optional<CredentialError> MemoryCredentialStore::write(const platform::CredentialEntry& entry,
                                                            std::span<const std::uint8_t> blob) const {
    std::lock_guard lock(m_mutex);
    if (m_failure) return m_failure;
    // Counted after the failure check, so a refused write leaves both the count and the old blob
    // as they were.
    ++m_writes;
    m_blobs[entry.target_name].assign(blob.begin(), blob.end());
    return std::nullopt;
}

std::variant<SecretBytes, CredentialError> MemoryCredentialStore::read(const platform::CredentialEntry& entry) const {
    std::lock_guard lock(m_mutex);
    if (m_failure) return *m_failure;
    const auto found = m_blobs.find(entry.target_name);
    if (found == m_blobs.end()) return CredentialError{CredentialErrorKind::NoEntry, 1168, "not found"};
    return SecretBytes(std::span<const std::uint8_t>(found->second));
}

std::optional<CredentialError> MemoryCredentialStore::remove(const platform::CredentialEntry& entry) const {
    std::lock_guard lock(m_mutex);
    if (m_failure) return m_failure;
    if (m_blobs.erase(entry.target_name) == 0) return CredentialError{CredentialErrorKind::NoEntry, 1168, "not found"};
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> MemoryCredentialStore::session_blob() const {
    std::lock_guard lock(m_mutex);
    const auto found = m_blobs.find("session.orlix-launcher");
    if (found == m_blobs.end()) return std::nullopt;
    return found->second;
}

void MemoryCredentialStore::set_session_blob(std::vector<std::uint8_t> blob) {
    std::lock_guard lock(m_mutex);
    // Goes around write(), so the write count stays unchanged.
    m_blobs["session.orlix-launcher"] = std::move(blob);
}

// The error stays for the life of the store unless a second call replaces it.
void MemoryCredentialStore::fail_with(CredentialError error) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

int MemoryCredentialStore::write_count() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

}  // namespace orlix::test
