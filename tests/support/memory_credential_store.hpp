#pragma once
// A credential store in memory for tests of the session store: holds one blob
// per target name and can be told to fail.

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/credentials.hpp"

namespace orlix::test {

class MemoryCredentialStore final : public platform::CredentialStore {
public:
    std::optional<platform::CredentialError> write(const platform::CredentialEntry& entry,
                                                   std::span<const std::uint8_t> blob) const override;
    std::variant<SecretBytes, platform::CredentialError> read(const platform::CredentialEntry& entry) const override;
    std::optional<platform::CredentialError> remove(const platform::CredentialEntry& entry) const override;

    // The blob under "session.orlix-launcher", if any.
    std::optional<std::vector<std::uint8_t>> session_blob() const;
    void set_session_blob(std::vector<std::uint8_t> blob);
    // Every later call fails with this error.
    void fail_with(platform::CredentialError error);
    int write_count() const;

private:
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::vector<std::uint8_t>> m_blobs;
    mutable int m_writes = 0;
    std::optional<platform::CredentialError> m_failure;
};

}  // namespace orlix::test
