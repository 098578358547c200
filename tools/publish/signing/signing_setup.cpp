/*
 * Turns the signing variables of the environment and the caller's options into one
 * CatalogueSigning. The public key from ORLIX_CONTENT_PUBKEY is settled first; then the secret key
 * is read, opened with its password if one is named, and its public half compared with that key.
 * The first step that fails ends the call, so no half-filled result gets out. Without a secret key
 * the result can still carry a public key for checks.
 */
#include "tools/publish/signing/signing_setup.hpp"

#include "base/utf8_path.hpp"
#include "platform/files.hpp"
#include "base/minisign.hpp"
#include "tools/publish/signing/catalogue_signature.hpp"

namespace orlix::publish {
namespace {

// Key and password files are a few hundred bytes.
constexpr std::size_t secret_file_limit = 64 * 1024;

Result<std::string> read_secret_file(const std::string& path, const char* what) {
    // Asking for one byte past the limit tells a file that is too large from one that just fits:
    // 65,536 bytes pass, 65,537 do not.
    auto text = platform::read_file_up_to(path_from_utf8(path), secret_file_limit + 1);
    if (!text) return fail(std::string(what) + " " + path + " cannot be read: " + text.error());
    if (text->size() > secret_file_limit) return fail(std::string(what) + " " + path + " is larger than 64 KiB.");
    return text;
}

// Serves the wording of a refusal, so a key that does not parse gives "?" instead of a second
// failure.
std::string key_id_of(const std::string& public_key_base64) {
    const auto key = parse_public_key(public_key_base64, KeyRole::ContentStore);
    return key ? key_id_text(key->key_id) : std::string("?");
}

// The same key whatever the files' comment lines say.
bool same_public_key(const std::string& a, const std::string& b) {
    const auto first = parse_public_key(a, KeyRole::ContentStore);
    const auto second = parse_public_key(b, KeyRole::ContentStore);
    return first && second && first->key_id == second->key_id && first->key == second->key;
}

}  // namespace

Result<CatalogueSigning> load_signing(const SigningEnvironment& environment, UnsignedRequest unsigned_request,
                                      std::optional<unsigned> expires_in_days, Clock::time_point now) {
    CatalogueSigning signing;
    signing.unsigned_request = unsigned_request;
    signing.expires_in_days = expires_in_days;
    signing.now = now;

    const auto given_public = environment("ORLIX_CONTENT_PUBKEY");
    if (given_public && !given_public->empty()) {
        auto key = public_key_base64(*given_public, "ORLIX_CONTENT_PUBKEY");
        if (!key) return key.failure();
        signing.public_key = std::move(*key);
    }

    const auto key_path = environment("ORLIX_PUBLISH_SIGNING_KEY");
    // An unset or empty key path is no failure: `key` stays null, and neither the password
    // variable nor --unsigned matters.
    if (!key_path || key_path->empty()) return signing;
    // Stands before the reads, so that a contradictory call opens no secret file.
    if (unsigned_request == UnsignedRequest::Yes) return fail(unsigned_with_key_text);
    auto key_text = read_secret_file(*key_path, "The signing key file");
    if (!key_text) return key_text.failure();
    SecretText key_file(std::move(*key_text));

    std::optional<SecretText> password;
    const auto password_path = environment("ORLIX_PUBLISH_SIGNING_PASSWORD_FILE");
    if (password_path && !password_path->empty()) {
        auto text = read_secret_file(*password_path, "The password file");
        if (!text) return text.failure();
        password = password_from_file_text(std::move(*text));
    }
    auto key = read_signing_key(key_file.text(), password ? &*password : nullptr, *key_path);
    if (!key) return key.failure();

    // Takes the same conversion as ORLIX_CONTENT_PUBKEY, so both values have one form. It has to
    // run before the key is moved into the result.
    auto own_public = public_key_base64(public_key_file(*key), *key_path);
    if (!own_public) return own_public.failure();
    if (signing.public_key && !same_public_key(*signing.public_key, *own_public)) {
        return fail("The signing key " + *key_path + " (key " + key_id_text(key->key_id) +
                    ") is not the key ORLIX_CONTENT_PUBKEY names (key " + key_id_of(*signing.public_key) +
                    "): launchers built with that key would refuse what it signs.");
    }
    if (!signing.public_key) signing.public_key = std::move(*own_public);
    signing.key_label = *key_path;
    signing.key = std::make_shared<const SigningKey>(std::move(*key));
    return signing;
}

}  // namespace orlix::publish
