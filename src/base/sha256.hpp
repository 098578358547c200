#pragma once
// SHA-256 of a stream of bytes, and bytes as lower-case hex: the file lists of
// published versions name each file by its digest, and the catalogue each
// archive. The system's library computes it (libcrypto on Linux, CNG on
// Windows), with the processor's SHA instructions where there are any.
//
// A Sha256 is used by one thread at a time; it may move between threads.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orlix {

class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);

    // The digest of everything given so far; the object starts over afterwards.
    std::array<std::uint8_t, 32> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Lower-case hex, two digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace orlix
