// The session entry in the Secret Service (GNOME Keyring, KWallet) through
// libsecret: one item found by the attributes service and user, labelled with
// the target name, holding the same blob bytes as the Windows credential.

#include <libsecret/secret.h>

#include <cstring>

#include "base/handle.hpp"
#include "platform/credentials.hpp"

namespace orlix::platform {
namespace {

using ErrorHandle = Handle<GError, &g_error_free>;
using TableHandle = Handle<GHashTable, &g_hash_table_unref>;

void unref_wiped_value(SecretValue* value) {
    // The library's copy of the blob is zeroed before it is released.
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    if (data && length > 0) wipe({reinterpret_cast<std::uint8_t*>(const_cast<gchar*>(data)), length});
    secret_value_unref(value);
}
using ValueHandle = Handle<SecretValue, &unref_wiped_value>;

// Matched by attributes alone, so an item stored by another build of the
// launcher under the same service and user is found too.
const SecretSchema session_schema = {
    "com.orlix.launcher.Session",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The table borrows the entry's strings; the entry outlives every call.
TableHandle attributes_of(const CredentialEntry& entry) {
    TableHandle table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(entry.service_name.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("user"), const_cast<char*>(entry.user_name.c_str()));
    return table;
}

// Errors of the bus or the transport mean no Secret Service can be reached;
// a locked collection is as good as none. The service's own errors carry their code.
CredentialError classify(const GError* error) {
    const std::string message = error ? error->message : "unknown failure";
    if (!error) return {CredentialErrorKind::Platform, 0, message};
    if (error->domain == SECRET_ERROR && error->code != SECRET_ERROR_IS_LOCKED) {
        return {CredentialErrorKind::Platform, error->code, message};
    }
    return {CredentialErrorKind::NotAccessible, error->code, message};
}

class SecretServiceStore final : public CredentialStore {
public:
    std::optional<CredentialError> write(const CredentialEntry& entry, std::span<const std::uint8_t> blob) const override {
        if (blob.size() > max_credential_blob_bytes) {
            return CredentialError{CredentialErrorKind::Platform, 0, "blob larger than " + std::to_string(max_credential_blob_bytes) + " bytes"};
        }
        // secret_value_new copies the bytes into the library's own memory,
        // which the handle wipes.
        ValueHandle value(secret_value_new(reinterpret_cast<const gchar*>(blob.data()), static_cast<gssize>(blob.size()),
                                           "application/octet-stream"));
        auto attributes = attributes_of(entry);
        GError* raw_error = nullptr;
        const gboolean stored = secret_password_storev_binary_sync(&session_schema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                                   entry.target_name.c_str(), value.get(), nullptr, &raw_error);
        ErrorHandle error(raw_error);
        if (!stored) return classify(error.get());
        return std::nullopt;
    }

    std::variant<SecretBytes, CredentialError> read(const CredentialEntry& entry) const override {
        auto attributes = attributes_of(entry);
        GError* raw_error = nullptr;
        ValueHandle value(secret_password_lookupv_binary_sync(&session_schema, attributes.get(), nullptr, &raw_error));
        ErrorHandle error(raw_error);
        if (error) return classify(error.get());
        if (!value) return CredentialError{CredentialErrorKind::NoEntry, 0, {}};
        gsize length = 0;
        const gchar* data = secret_value_get(value.get(), &length);
        return SecretBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length));
    }

    std::optional<CredentialError> remove(const CredentialEntry& entry) const override {
        auto attributes = attributes_of(entry);
        GError* raw_error = nullptr;
        const gboolean removed = secret_password_clearv_sync(&session_schema, attributes.get(), nullptr, &raw_error);
        ErrorHandle error(raw_error);
        if (error) return classify(error.get());
        if (!removed) return CredentialError{CredentialErrorKind::NoEntry, 0, {}};
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace orlix::platform
