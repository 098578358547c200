#pragma once
// The launcher's window icon, carried in the executable: the artwork of
// tools/icon/make_icon.py as one PNG per size, drawn and embedded at build
// time (the same PNGs lie in build/icons/hicolor for a Linux package).

#include <span>

namespace orlix::shell {

struct IconImage {
    int size;                          // the picture is size × size pixels
    std::span<const unsigned char> png;
};

// Every size of the icon, smallest first. Generated at build time.
std::span<const IconImage> window_icons();

}  // namespace orlix::shell
