#pragma once
// MD5 (RFC 1321), for what object stores ask of an upload: each part's
// Content-MD5 and the ETag they answer with. Not a guard against anyone.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orlix::publish {

class Md5 {
public:
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    std::array<std::uint8_t, 16> finish();

private:
    void block(const std::uint8_t* data);
    std::array<std::uint32_t, 4> m_state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::array<std::uint8_t, 64> m_buffer{};
    std::uint64_t m_length = 0;
};

std::array<std::uint8_t, 16> md5_of(std::string_view bytes);

// Standard base64 with padding, as Content-MD5 carries a digest.
std::string base64_of(std::span<const std::uint8_t> bytes);

}  // namespace orlix::publish
