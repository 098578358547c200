// The Credential Manager backend and the session store on top of it, under Wine.

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include "../support/credential_test_kit.hpp"
#include "commands/auth/session_store.hpp"

namespace orlix::platform {
namespace {

using test::blob_of;
using test::pattern;

// Exercises the credential store against the real Windows API, using the store and entry that the
// shared fixture supplies. Tests write through the store and then read back through it, through
// CredReadW, or through the session functions layered on top. The store's write and remove return
// an optional error, so an empty result means success, the reverse of the ok() results of the
// session functions.
struct WinCred : test::SessionEntryTest {};

TEST_F(WinCred, WriteReadReplaceDelete) {
    const auto first = pattern(600, 1);
    ASSERT_FALSE(store->write(entry, first).has_value());
    auto read = store->read(entry);
    ASSERT_TRUE(std::holds_alternative<SecretBytes>(read));
    EXPECT_EQ(blob_of(read), first) << "byte-exact, zero bytes included";

    // The second blob is 10 bytes against 600 before, so any leftover from the first would show as
    // extra length.
    const auto second = pattern(10, 200);
    ASSERT_FALSE(store->write(entry, second).has_value());
    EXPECT_EQ(blob_of(store->read(entry)), second) << "replaced whole, nothing of the longer blob left";

    EXPECT_FALSE(store->remove(entry).has_value());
    const auto again = store->remove(entry);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind, CredentialErrorKind::NoEntry);
    // 1168 is ERROR_NOT_FOUND; the system code is kept beside the portable kind.
    EXPECT_EQ(again->code, 1168);

    read = store->read(entry);
    ASSERT_TRUE(std::holds_alternative<CredentialError>(read));
    EXPECT_EQ(std::get<CredentialError>(read).kind, CredentialErrorKind::NoEntry);
    EXPECT_EQ(std::get<CredentialError>(read).code, 1168);
}

TEST_F(WinCred, RecordIsAGenericEnterpriseCredential) {
    ASSERT_FALSE(store->write(entry, pattern(4, 9)).has_value());
    CREDENTIALW* credential = nullptr;
    // Reads the record without going through the store, so the stored fields themselves are
    // checked. CredReadW allocates the record, and CredFree releases it in one call.
    ASSERT_TRUE(CredReadW(L"session.orlix-launcher", CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(credential->Flags, 0u);
    EXPECT_EQ(std::wstring(credential->TargetName), L"session.orlix-launcher");
    ASSERT_NE(credential->UserName, nullptr);
    EXPECT_EQ(std::wstring(credential->UserName), L"session");
    ASSERT_NE(credential->Comment, nullptr);
    EXPECT_NE(std::wstring(credential->Comment).find(L"0.1.9"), std::wstring::npos);
    EXPECT_EQ(credential->CredentialBlobSize, 4u);
    // Wine keeps a null alias null, so this shows the empty string was passed.
    ASSERT_NE(credential->TargetAlias, nullptr);
    EXPECT_EQ(std::wstring(credential->TargetAlias), L"");
    CredFree(credential);
}

TEST_F(WinCred, BlobLimitIsEnforcedHereSinceWineHasNone) {
    const auto largest = pattern(max_credential_blob_bytes, 3);
    ASSERT_FALSE(store->write(entry, largest).has_value());
    // One byte over the limit must be refused before the existing entry is replaced; the last
    // check reads the largest blob back.
    const auto refused = store->write(entry, pattern(max_credential_blob_bytes + 1, 4));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, CredentialErrorKind::Platform);
    EXPECT_EQ(refused->code, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(blob_of(store->read(entry)), largest) << "the earlier entry stays";
}

TEST_F(WinCred, SessionStoreRoundTripsThroughTheCredentialManager) {
    // The token holds a quote, a backslash and a control byte, and the name holds UTF-8 sequences
    // of two, three and four bytes, so faulty escaping or conversion would change them.
    const auth::SessionResult session{"t\"o\\k\x01", "J\xc3\xb6rg@\xe4\xbe\x8b.jp \xf0\x9f\x8e\xae"};
    ASSERT_TRUE(auth::store_session(*store, session).ok());
    auto loaded = auth::load_session(*store);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->token, session.token);
    EXPECT_EQ((*loaded)->username, session.username);

    EXPECT_TRUE(auth::delete_session(*store).ok());
    // Deleting twice succeeds, although the store's own remove reports NoEntry the second time.
    EXPECT_TRUE(auth::delete_session(*store).ok());
    loaded = auth::load_session(*store);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // No saved session is a success with an empty optional, not an error.
    EXPECT_FALSE(loaded->has_value());
}

TEST_F(WinCred, UnreadableEntryFailsAndStays) {
    expect_unreadable_entry_fails_load_and_stays();
}

}  // namespace
}  // namespace orlix::platform
