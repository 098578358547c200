#include <isa-l/igzip_lib.h>

#include <memory>

#include "zip/decoders/decoders.hpp"

namespace orlix::zip {

// Raw deflate through ISA-L's streaming inflate, the build's default: on the
// extraction benchmark (bench/extract) it took half the CPU time of zlib's.
// Its state is one fixed structure, with no further allocation.
Status decode_deflate(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;

    std::array<std::uint8_t, output_chunk_size> out;
    for (;;) {
        if (state->avail_in == 0 && !input.exhausted()) {
            auto piece = input.next();
            if (!piece) return piece.failure();
            state->next_in = const_cast<std::uint8_t*>(piece->data());
            state->avail_in = static_cast<std::uint32_t>(piece->size());
        }
        const std::uint32_t in_before = state->avail_in;
        state->next_out = out.data();
        state->avail_out = static_cast<std::uint32_t>(out.size());
        const int rc = isal_inflate(state.get());
        const std::size_t produced = out.size() - state->avail_out;
        if (produced > 0) {
            if (auto written = output(std::span(out.data(), produced)); !written) return written;
        }
        if (rc < 0 || rc == ISAL_NEED_DICT) return corrupt_data("deflate");
        if (state->block_state == ISAL_BLOCK_FINISH) return {};
        if (produced > 0 || state->avail_in != in_before) continue;
        if (state->avail_in == 0 && input.exhausted()) return truncated_data();
        return corrupt_data("deflate");
    }
}

}  // namespace orlix::zip
