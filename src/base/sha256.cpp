/*
 * Computes SHA-256 through libsodium, with the running hash kept in a State that only this source
 * defines. Input may arrive in pieces through update; finish closes the stream.
 */
#include "base/sha256.hpp"

#include <sodium.h>

namespace orlix {

struct Sha256::State {
    crypto_hash_sha256_state hash;
};

// crypto_hash_sha256 needs no sodium_init: it has one implementation and no
// random numbers.
Sha256::Sha256() : m_state(std::make_unique<State>()) { crypto_hash_sha256_init(&m_state->hash); }
// A moved-from object has no State, so it must be assigned to before update or finish is called
// again.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    crypto_hash_sha256_update(&m_state->hash, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256_final(&m_state->hash, digest.data());
    // Final uses up the state, so the next stream needs a fresh init.
    crypto_hash_sha256_init(&m_state->hash);
    return digest;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High digit first: 0x3F gives "3f".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace orlix
