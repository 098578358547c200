#pragma once
// Canonical Huffman codes of deflate64 blocks, decoded by one table lookup:
// the table has 2^(longest code) slots, at most 2^15, built once per block.

#include <cstdint>
#include <span>
#include <vector>

#include "zip/decoders/inflate64_bits.hpp"

namespace orlix::zip::inflate64 {

inline constexpr unsigned max_code_length = 15;

class HuffmanTable {
public:
    // False for an over-subscribed set of lengths. An incomplete set is
    // accepted; its unused codes fail when met.
    bool build(std::span<const std::uint8_t> lengths);

    // The next symbol, or -1 for a code no symbol has.
    int decode(BitReader& bits) const {
        bits.refill();
        const std::uint32_t slot = m_slots[bits.peek(m_bits)];
        const unsigned length = slot & 0xF;
        if (length == 0) return -1;
        bits.consume(length);
        return static_cast<int>(slot >> 4);
    }

private:
    std::vector<std::uint32_t> m_slots;  // symbol << 4 | code length; 0 when unused
    unsigned m_bits = 0;
};

}  // namespace orlix::zip::inflate64
