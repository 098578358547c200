#include "zip/crc32.hpp"

#if ORLIX_ZIP_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include <algorithm>

namespace orlix::zip {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
#if ORLIX_ZIP_ISAL
    return crc32_gzip_refl(crc, bytes.data(), bytes.size());
#else
    // zlib takes a 32-bit length; feed it in pieces that always fit.
    while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(piece)));
        bytes = bytes.subspan(piece);
    }
    return crc;
#endif
}

}  // namespace orlix::zip
