/*
 * Signs a catalogue's exact bytes and files the signature under a name derived from their SHA-256,
 * so changing one byte changes both. The key pair is made in the signer's own temporary directory,
 * where each catalogue is also written for minisign to read.
 */
#include "support/catalogue_signing.hpp"

#include "base/sha256.hpp"

namespace orlix::test {

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return to_hex(hash.finish());
}

std::string signature_name(std::string_view catalogue) { return sha256_hex(catalogue) + ".minisig"; }

CatalogueSigner::CatalogueSigner() : m_keys(make_minisign_key_pair(m_dir.path(), "studio")) {}

std::string CatalogueSigner::sign(std::string_view catalogue) const {
    const auto file = m_dir / "version-history.json";
    write_file(file, catalogue);
    return base64_decode(minisign_sign(m_keys, file, SignatureFormat::Prehashed));
}

void CatalogueSigner::publish(ContentStore& store, const std::string& catalogue) const {
    // The signature goes in first, so a client that already sees the new catalogue also finds its
    // signature.
    store.put_signature(signature_name(catalogue), sign(catalogue));
    store.set_catalogue(catalogue);
}

}  // namespace orlix::test
