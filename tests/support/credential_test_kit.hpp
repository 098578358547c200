#pragma once
// Shared by the tests of each system's credential store backend (the Secret
// Service under a test keyring, the Credential Manager under Wine): one
// fixture over the launcher's own session entry, left empty before and after
// each case, the blobs written to it, and what every backend must do with
// an entry that is no session.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "commands/auth/session_store.hpp"
#include "platform/credentials.hpp"

namespace orlix::test {

// A blob of `size` bytes from `seed` on, zero bytes included.
inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return bytes;
}

// The bytes a read gave; a failed read fails the case and gives none.
inline std::vector<std::uint8_t> blob_of(const std::variant<SecretBytes, platform::CredentialError>& read) {
    if (const auto* error = std::get_if<platform::CredentialError>(&read)) {
        ADD_FAILURE() << platform::describe(*error);
        return {};
    }
    const auto& bytes = std::get<SecretBytes>(read);
    return {bytes.data(), bytes.data() + bytes.size()};
}

// The system's store and the session entry, removed around each case.
struct SessionEntryTest : ::testing::Test {
    std::unique_ptr<platform::CredentialStore> store = platform::make_system_credential_store();
    platform::CredentialEntry entry = platform::open_credential_entry("orlix-launcher", "session").value();
    SessionEntryTest() { (void)store->remove(entry); }
    ~SessionEntryTest() override { (void)store->remove(entry); }

    // An entry that is no session (an odd byte count) fails the load and is
    // left as it is.
    void expect_unreadable_entry_fails_load_and_stays() {
        const std::vector<std::uint8_t> odd{'{', 0, '}'};
        ASSERT_FALSE(store->write(entry, odd).has_value());
        const auto loaded = auth::load_session(*store);
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find("odd byte count"), std::string::npos) << loaded.error();
        EXPECT_EQ(blob_of(store->read(entry)), odd);
    }
};

}  // namespace orlix::test
