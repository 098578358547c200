#include "base/secret_bytes.hpp"

#include <atomic>

namespace orlix {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void wipe(std::string& text) noexcept {
    // The whole capacity: a shortened string may still hold secret bytes past its end.
    const std::size_t capacity = text.capacity();
    text.resize(capacity);
    wipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), capacity));
    text.clear();
}

}  // namespace orlix
