#pragma once
// Catalogues signed as the studio signs them: Debian's minisign over their
// exact bytes, the signature put where the launcher looks for it.

#include <string>
#include <string_view>

#include "support/content_store.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace orlix::test {

// Lower-case hex of the SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// "<SHA-256 of the catalogue's bytes>.minisig": where its signature lies below /signatures/.
std::string signature_name(std::string_view catalogue);

class CatalogueSigner {
public:
    // A key pair of its own, made with minisign -G.
    CatalogueSigner();

    // As ORLIX_CONTENT_PUBKEY takes it: base64 of the public key file.
    const std::string& public_key() const { return m_keys.public_key_base64; }

    // The signature file's own bytes, minisign's default (prehashed) form.
    std::string sign(std::string_view catalogue) const;

    // The catalogue, and its signature at its name.
    void publish(ContentStore& store, const std::string& catalogue) const;

private:
    TempDir m_dir;
    MinisignKeyPair m_keys;
};

}  // namespace orlix::test
