#pragma once
// The colour the window and the web view paint before the page has drawn:
// the page's own background (--bg, the splash's colour), so the first frames
// are the splash's rather than white.

#include <cstdint>

namespace orlix::shell {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr Rgb page_background{0x0e, 0x0f, 0x11};

}  // namespace orlix::shell
