#include "zip/decoders/inflate64_huffman.hpp"

#include <algorithm>
#include <array>

namespace orlix::zip::inflate64 {
namespace {

std::uint32_t reverse_bits(std::uint32_t code, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

}  // namespace

bool HuffmanTable::build(std::span<const std::uint8_t> lengths) {
    std::array<std::uint32_t, max_code_length + 1> count{};
    for (const std::uint8_t length : lengths) ++count[length];
    count[0] = 0;

    // Over-subscription: more codes of some length than the shorter ones leave.
    std::int64_t left = 1;
    for (unsigned length = 1; length <= max_code_length; ++length) {
        left = left * 2 - count[length];
        if (left < 0) return false;
    }

    std::array<std::uint32_t, max_code_length + 2> next_code{};
    for (unsigned length = 1; length <= max_code_length; ++length)
        next_code[length + 1] = (next_code[length] + count[length]) << 1;

    unsigned longest = 1;
    for (unsigned length = 1; length <= max_code_length; ++length)
        if (count[length]) longest = length;
    m_bits = longest;
    m_slots.assign(std::size_t{1} << longest, 0);

    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) continue;
        const std::uint32_t code = next_code[length]++;
        const std::uint32_t slot = static_cast<std::uint32_t>(symbol << 4) | length;
        // Codes are sent most significant bit first, the reader yields least
        // significant first: every slot whose low bits are the reversed code.
        for (std::uint32_t i = reverse_bits(code, length); i < m_slots.size(); i += 1u << length) m_slots[i] = slot;
    }
    return true;
}

}  // namespace orlix::zip::inflate64
