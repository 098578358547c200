#include "zip/decoders/decoders.hpp"

namespace orlix::zip {

// Stored data goes to the sink straight from the input buffer.
Status decode_stored(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    for (;;) {
        auto piece = input.next();
        if (!piece) return piece.failure();
        if (piece->empty()) return {};
        if (auto written = output(*piece); !written) return written;
    }
}

}  // namespace orlix::zip
