#include <algorithm>

#include "zip/decoders/decoders.hpp"

namespace orlix::zip {

// Stored data goes to the sink straight from the input buffer, in pieces of
// the same size as every other method's.
Status decode_stored(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    for (;;) {
        auto piece = input.next();
        if (!piece) return piece.failure();
        if (piece->empty()) return {};
        for (std::span<const std::uint8_t> rest = *piece; !rest.empty();) {
            const std::size_t length = std::min(rest.size(), output_chunk_size);
            if (auto written = output(rest.first(length)); !written) return written;
            rest = rest.subspan(length);
        }
    }
}

}  // namespace orlix::zip
