// SHA-256 through the system's cryptography (CNG), which uses the processor's
// SHA instructions where it has them.

#include "base/sha256.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <new>

#include "base/handle.hpp"

namespace orlix {
namespace {

void close_algorithm(void* algorithm) { ::BCryptCloseAlgorithmProvider(algorithm, 0); }
void destroy_hash(void* hash) { ::BCryptDestroyHash(hash); }

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
    Handle<void, &close_algorithm> algorithm;
    Handle<void, &destroy_hash> hash;
};

// The built-in provider fails only when memory runs out. A reusable hash
// starts over by itself once its digest is taken.
Sha256::Sha256() : m_state(std::make_unique<State>()) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!succeeded(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) throw std::bad_alloc();
    m_state->algorithm.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!succeeded(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG))) {
        throw std::bad_alloc();
    }
    m_state->hash.reset(hash);
}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // BCryptHashData takes a ULONG length: very large spans go in pieces.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t length = std::min(piece, bytes.size() - at);
        if (!succeeded(::BCryptHashData(m_state->hash.get(), const_cast<PUCHAR>(bytes.data() + at),
                                        static_cast<ULONG>(length), 0))) {
            throw std::bad_alloc();
        }
    }
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    if (!succeeded(::BCryptFinishHash(m_state->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        throw std::bad_alloc();
    }
    return digest;
}

}  // namespace orlix
