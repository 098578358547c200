// SHA-256 through OpenSSL's libcrypto, which picks the processor's SHA
// instructions (or its vector units) at run time: several times the rate of a
// portable C implementation, and the hash runs over every downloaded byte.

#include "base/sha256.hpp"

#include <openssl/evp.h>

#include <new>

#include "base/handle.hpp"

namespace orlix {

struct Sha256::State {
    Handle<EVP_MD_CTX, &EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
};

namespace {

// The digest of a built-in algorithm fails only when memory runs out.
void start(EVP_MD_CTX* context) {
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

}  // namespace

Sha256::Sha256() : m_state(std::make_unique<State>()) { start(m_state->context.get()); }
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(m_state->context.get(), bytes.data(), bytes.size()) != 1) throw std::bad_alloc();
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context.get(), digest.data(), &length) != 1) throw std::bad_alloc();
    start(m_state->context.get());
    return digest;
}

}  // namespace orlix
