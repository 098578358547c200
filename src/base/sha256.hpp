#pragma once
// TEMPORARY copy of the interface pub-zip delivers; replaced by theirs on merge.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace orlix {

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> data);
    std::array<std::uint8_t, 32> finish();

private:
    alignas(64) unsigned char m_state[128];
};

std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace orlix
