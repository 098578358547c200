/*
 * Computes MD5 digests over data that may arrive in pieces, and writes bytes as base64. update
 * hands full 64-byte blocks to block and keeps the rest in m_buffer; m_length counts the bytes
 * and, modulo 64, also tells how full the buffer is. finish pads through update itself, reads the
 * digest from m_state and resets the object, which can then take another message.
 */
#include "tools/publish/rules/md5.hpp"

#include <cstring>

namespace orlix::publish {
namespace {

constexpr std::uint32_t shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, since a shift by 32 is undefined; the values in `shifts` run from 4
// to 23.
std::uint32_t rotate_left(std::uint32_t x, std::uint32_t n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Md5::block(const std::uint8_t* data) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // Words are read as little-endian whatever the host's byte order: the bytes 01 02 03 04
        // give 0x04030201. The casts keep a high byte from being shifted into the sign bit of an
        // int.
        words[i] = static_cast<std::uint32_t>(data[i * 4]) | static_cast<std::uint32_t>(data[i * 4 + 1]) << 8 |
                   static_cast<std::uint32_t>(data[i * 4 + 2]) << 16 | static_cast<std::uint32_t>(data[i * 4 + 3]) << 24;
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (std::uint32_t i = 0; i < 64; ++i) {
        std::uint32_t f;
        std::uint32_t g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The order of these moves matters: f was taken from the old values, and `next` saves the
        // old d, which may become a only after the old a has gone into the sum.
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + rotate_left(a + f + sines[i] + words[g], shifts[i]);
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5::update(std::span<const std::uint8_t> bytes) {
    std::size_t used = static_cast<std::size_t>(m_length % 64);
    m_length += bytes.size();
    std::size_t i = 0;
    // A part-filled buffer is topped up first. With 60 bytes kept and 10 given, take is 4, the
    // block is run and the other 6 go to the start of the buffer; with 60 kept and 3 given,
    // nothing is run yet.
    if (used != 0) {
        const std::size_t take = std::min(bytes.size(), 64 - used);
        std::memcpy(m_buffer.data() + used, bytes.data(), take);
        i = take;
        if (used + take < 64) return;
        block(m_buffer.data());
    }
    for (; i + 64 <= bytes.size(); i += 64) block(bytes.data() + i);
    if (i < bytes.size()) std::memcpy(m_buffer.data(), bytes.data() + i, bytes.size() - i);
}

void Md5::update(std::string_view bytes) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 16> Md5::finish() {
    // Taken before the padding, because update adds the padding to m_length too.
    const std::uint64_t bits = m_length * 8;
    std::uint8_t pad[72] = {0x80};
    const std::size_t used = static_cast<std::size_t>(m_length % 64);
    // Pads to 56 modulo 64, which leaves 8 bytes for the length. At least the 0x80 is added: 55
    // used bytes take 1 byte of padding, while 56 take 64 and run into a further block.
    const std::size_t pad_length = used < 56 ? 56 - used : 120 - used;
    update(std::span<const std::uint8_t>(pad, pad_length));
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    // These eight bytes fill the buffer exactly, so update runs the last block and m_state is
    // final.
    update(std::span<const std::uint8_t>(length, 8));
    std::array<std::uint8_t, 16> digest{};
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (8 * (i % 4)));
    *this = Md5{};
    return digest;
}

std::array<std::uint8_t, 16> md5_of(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.finish();
}

std::string base64_of(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four digits of 6 bits: "Man" is 0x4D616E and gives
        // "TWFu".
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    // One byte left over gives two digits and two "=", two bytes give three digits and one "=".
    // The missing low bits are zero: "M" gives "TQ==".
    if (bytes.size() - i == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace orlix::publish
