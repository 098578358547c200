// The session store core over a credential store in memory: the session text,
// its UTF-16LE blob, the size limit and the strict reading.

#include "commands/auth/session_store.hpp"

#include <gtest/gtest.h>

#include "support/memory_credential_store.hpp"

namespace orlix::auth {
namespace {

using platform::CredentialErrorKind;
using test::MemoryCredentialStore;

std::vector<std::uint8_t> utf16le(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

struct LoadCase {
    const char* name;
    std::vector<std::uint8_t> blob;
    std::optional<SessionResult> session;  // expected record, or a failure
    std::string failure;                   // expected failure text when no record
};

class LoadStoredSession : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadStoredSession, ReadsStrictlyAndLeavesTheEntry) {
    const auto& c = GetParam();
    MemoryCredentialStore store;
    store.set_session_blob(c.blob);
    auto loaded = load_session(store);
    if (c.session) {
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_TRUE(loaded->has_value());
        EXPECT_EQ((*loaded)->token, c.session->token);
        EXPECT_EQ((*loaded)->username, c.session->username);
    } else {
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find(c.failure), std::string::npos) << loaded.error();
    }
    EXPECT_EQ(store.session_blob(), c.blob) << "load_session never changes the entry";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadStoredSession,
    ::testing::Values(
        LoadCase{"plain", utf16le(uR"({"token":"t","username":"u"})"), SessionResult{"t", "u"}, {}},
        LoadCase{"surrounding_white_space", utf16le(u" \r\n\t{\"token\":\"t\",\"username\":\"u\"}\n "), SessionResult{"t", "u"}, {}},
        LoadCase{"other_members_skipped", utf16le(uR"({"id":[1,{"a":{"a":1,"a":2}}],"token":"t","username":"u","x":null})"),
                 SessionResult{"t", "u"}, {}},
        LoadCase{"members_in_any_order", utf16le(uR"({"username":"u","token":"t"})"), SessionResult{"t", "u"}, {}},
        LoadCase{"escapes_and_non_ascii", utf16le(u"{\"token\":\"q\\\"b\\\\\\u0001\",\"username\":\"J\u00f6rg \U0001F3AE\"}"),
                 SessionResult{"q\"b\\\x01", "J\xc3\xb6rg \xf0\x9f\x8e\xae"}, {}},
        LoadCase{"empty_texts", utf16le(uR"({"token":"","username":""})"), SessionResult{"", ""}, {}},
        LoadCase{"odd_byte_count", {'{', 0, '}'}, std::nullopt, "odd byte count"},
        LoadCase{"unpaired_high_surrogate", utf16le(u"{\"token\":\"\xD800\",\"username\":\"u\"}"), std::nullopt, "unpaired surrogate"},
        LoadCase{"unpaired_low_surrogate_at_end", utf16le(u"{}\xDC00"), std::nullopt, "unpaired surrogate"},
        LoadCase{"missing_username", utf16le(uR"({"token":"t"})"), std::nullopt, "missing field `username`"},
        LoadCase{"missing_token", utf16le(uR"({"username":"u"})"), std::nullopt, "missing field `token`"},
        LoadCase{"repeated_member", utf16le(uR"({"token":"t","username":"u","token":"t2"})"), std::nullopt, "duplicate field `token`"},
        LoadCase{"mistyped_member", utf16le(uR"({"token":5,"username":"u"})"), std::nullopt, "invalid type: integer `5`, expected a string"},
        LoadCase{"null_username", utf16le(uR"({"token":"t","username":null})"), std::nullopt, "invalid type: null, expected a string"},
        LoadCase{"trailing_text", utf16le(uR"({"token":"t","username":"u"} x)"), std::nullopt, "parse error"},
        // The reader would skip a byte order mark and stop at a NUL; a session text has neither.
        LoadCase{"byte_order_mark", utf16le(u"\xFEFF{\"token\":\"t\",\"username\":\"u\"}"), std::nullopt, "byte order mark"},
        LoadCase{"nul_after_object", utf16le(std::u16string_view(u"{\"token\":\"t\",\"username\":\"u\"}\0x", 30)), std::nullopt,
                 "NUL character"},
        LoadCase{"two_objects", utf16le(uR"({"token":"t","username":"u"}{})"), std::nullopt, "parse error"},
        LoadCase{"not_an_object", utf16le(uR"(["t","u"])"), std::nullopt, "invalid type: sequence"},
        LoadCase{"empty_blob", {}, std::nullopt, "parse error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionStore, FailureTextQuotesNothingOfTheStoredText) {
    for (const char16_t* text : {u"{\"token\":\"secret-xyz", u"{\"token\":\"secret\\q\"}", u"{\"token\":\"t\",\"username\":\"u\"} secret-xyz"}) {
        MemoryCredentialStore store;
        store.set_session_blob(utf16le(text));
        const auto loaded = load_session(store);
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find("parse error"), std::string::npos) << loaded.error();
        EXPECT_EQ(loaded.error().find("secret"), std::string::npos) << loaded.error();
    }
}

TEST(SessionStore, WritesCompactTextTokenFirstAsUtf16le) {
    MemoryCredentialStore store;
    const SessionResult session{"a\"b\\c\x01\n/", "J\xc3\xb6rg@\xe4\xbe\x8b.jp \xf0\x9f\x8e\xae"};
    ASSERT_TRUE(store_session(store, session).ok());
    EXPECT_EQ(store.session_blob(),
              utf16le(u"{\"token\":\"a\\\"b\\\\c\\u0001\\n/\",\"username\":\"J\u00f6rg@\u4f8b.jp \U0001F3AE\"}"));
    auto loaded = load_session(store);
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    EXPECT_EQ((*loaded)->token, session.token);
    EXPECT_EQ((*loaded)->username, session.username);
}

TEST(SessionStore, SizeLimitCountsUtf16CodeUnitsBeforeAnyWrite) {
    // {"token":"…","username":"…"} spends 26 code units on the frame; the
    // game controller emoji takes two.
    const std::string emoji = "\xf0\x9f\x8e\xae";
    MemoryCredentialStore store;
    ASSERT_TRUE(store_session(store, {std::string(1252, 'a'), emoji}).ok());
    EXPECT_EQ(store.session_blob()->size(), 2560u) << "exactly 1280 code units fit";
    const auto stored = store.session_blob();

    const Status refused = store_session(store, {std::string(1253, 'a'), emoji});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("1281"), std::string::npos) << refused.error();
    EXPECT_EQ(store.write_count(), 1) << "nothing is written for a text that is too long";
    EXPECT_EQ(store.session_blob(), stored) << "the earlier entry stays";
}

TEST(SessionStore, AbsenceIsNotAFailure) {
    MemoryCredentialStore store;
    auto loaded = load_session(store);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->has_value());
    EXPECT_TRUE(delete_session(store).ok());
    EXPECT_TRUE(delete_session(store).ok()) << "deleting twice succeeds";

    ASSERT_TRUE(store_session(store, {"one", "a@b"}).ok());
    ASSERT_TRUE(store_session(store, {"two", "c@d"}).ok());
    loaded = load_session(store);
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    EXPECT_EQ((*loaded)->token, "two") << "the second record replaces the first";
    EXPECT_TRUE(delete_session(store).ok());
    loaded = load_session(store);
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded->has_value());
}

TEST(SessionStore, StoreFailuresReachEveryOperation) {
    for (auto kind : {CredentialErrorKind::NotAccessible, CredentialErrorKind::Platform}) {
        MemoryCredentialStore store;
        store.fail_with({kind, 1312, "A specified logon session does not exist."});
        const auto stored = store_session(store, {"t", "u"});
        const auto loaded = load_session(store);
        const auto deleted = delete_session(store);
        EXPECT_FALSE(stored.ok());
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(deleted.ok());
        EXPECT_NE(loaded.error().find("A specified logon session does not exist."), std::string::npos) << loaded.error();
    }
}

}  // namespace
}  // namespace orlix::auth
