// The Secret Service backend and the session commands against a real
// gnome-keyring-daemon. Run by scripts/test-stages/20-keyring.sh inside a
// private D-Bus session with an unlocked test keyring; never against the
// user's own keyring.

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include "support/credential_test_kit.hpp"
#include "support/invoke_runner.hpp"

namespace orlix::platform {
namespace {

using test::blob_of;
using test::pattern;

// Every item of the launcher's service and user, found the way any Secret
// Service client would: by attributes.
std::vector<std::string> labels_of_session_items() {
    // No destroy functions are given, so the table borrows the literals and frees none of them;
    // that is why casting their const away does no harm.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("orlix-launcher"));
    g_hash_table_insert(attributes, const_cast<char*>("user"), const_cast<char*>("session"));
    GError* error = nullptr;
    // The null schema leaves the attributes to do the matching, and SECRET_SEARCH_ALL asks for
    // every match. Without that flag a single item comes back, and a duplicate left by a replacing
    // write would go unnoticed.
    GList* items = secret_password_searchv_sync(nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    std::vector<std::string> labels;
    if (error) {
        // ASSERT_* cannot be used in a function that returns a value, so the failure is added by
        // hand. The empty list returned next would otherwise satisfy the caller that expects no
        // items.
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return labels;
    }
    for (GList* item = items; item; item = item->next) {
        gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(item->data));
        labels.emplace_back(label ? label : "");
        g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    return labels;
}

// Gives the cases their suite name; the inherited constructor and destructor remove the session
// entry around each one, so no case depends on another.
struct SecretService : test::SessionEntryTest {};

TEST_F(SecretService, WriteReadReplaceDelete) {
    // Byte i is i * 13 modulo 256, so bytes 0, 256 and 512 are zero and a backend that stopped at
    // a zero byte would be caught.
    const auto first = pattern(700, 0);
    ASSERT_FALSE(store->write(entry, first).has_value());
    EXPECT_EQ(blob_of(store->read(entry)), first) << "byte-exact, zero bytes included";

    // Far shorter than the first blob, so any tail left over from it would show in the comparison.
    const auto second = pattern(6, 77);
    ASSERT_FALSE(store->write(entry, second).has_value());
    EXPECT_EQ(blob_of(store->read(entry)), second);
    EXPECT_EQ(labels_of_session_items(), std::vector<std::string>{"session.orlix-launcher"}) << "one item, replaced in place";

    EXPECT_FALSE(store->remove(entry).has_value());
    // write and remove return an optional error, empty on success. Removing an absent entry is
    // therefore reported as NoEntry, which the delete_token command below turns into a plain ok.
    const auto again = store->remove(entry);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind, CredentialErrorKind::NoEntry);
    const auto read = store->read(entry);
    ASSERT_TRUE(std::holds_alternative<CredentialError>(read));
    EXPECT_EQ(std::get<CredentialError>(read).kind, CredentialErrorKind::NoEntry);
    EXPECT_TRUE(labels_of_session_items().empty());
}

TEST_F(SecretService, BlobLimitMatchesWindows) {
    const auto largest = pattern(max_credential_blob_bytes, 5);
    ASSERT_FALSE(store->write(entry, largest).has_value());
    // One byte over the limit must be refused before anything is replaced: the read after it still
    // expects the largest blob.
    EXPECT_TRUE(store->write(entry, pattern(max_credential_blob_bytes + 1, 6)).has_value());
    EXPECT_EQ(blob_of(store->read(entry)), largest);
}

TEST_F(SecretService, UnreadableEntryFailsLoadAndStays) {
    expect_unreadable_entry_fails_load_and_stays();
}

struct CommandCase {
    std::vector<std::string> arguments;
    std::string line;
};

TEST_F(SecretService, SessionCommandsThroughInvoke) {
    const std::string username = "J\xc3\xb6rg@\xe4\xbe\x8b.jp";
    // The order matters, as each line relies on what the earlier ones left in the keyring: the
    // second store replaces "first", the load returns that second value, and the repeated delete
    // finds nothing yet succeeds.
    for (const auto& c : std::vector<CommandCase>{
             {{"load_token"}, R"({"ok":null})"},
             {{"delete_token"}, R"({"ok":null})"},
             {{"store_token", R"({"token":"first","username":"a@b"})"}, R"({"ok":null})"},
             {{"store_token", R"({"token":"q\"b\\s","username":")" + username + R"("})"}, R"({"ok":null})"},
             {{"load_token"}, R"({"ok":{"token":"q\"b\\s","username":")" + username + R"("}})"},
             {{"delete_token"}, R"({"ok":null})"},
             {{"delete_token"}, R"({"ok":null})"},
             {{"load_token"}, R"({"ok":null})"},
             {{"store_token", R"({"token":"t"})"},
              R"({"err":"invalid args `username` for command `store_token`: command store_token missing required key username"})"},
         }) {
        const auto output = test::run_invoke(c.arguments);
        ASSERT_EQ(output.lines.size(), 1u) << output.stderr_text;
        EXPECT_EQ(output.last_line(), c.line) << c.arguments[0];
    }
}

TEST_F(SecretService, NoReachableServiceIsNotAccessible) {
    for (const char* command : {"load_token", "delete_token"}) {
        const auto output = test::run_invoke({command}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlix-bus"}});
        ASSERT_EQ(output.lines.size(), 1u) << output.stderr_text;
        // rfind with position 0 tests for a prefix, so the detail that follows the fixed wording
        // may vary.
        EXPECT_EQ(output.last_line().rfind(R"({"err":"The credential store is not accessible)", 0), 0u) << output.last_line();
        EXPECT_EQ(output.exit_status, 1);
    }
}

}  // namespace
}  // namespace orlix::platform
