#include <zstd.h>

#include "base/handle.hpp"
#include "zip/decoders/decoders.hpp"

namespace orlix::zip {
namespace {

void free_context(ZSTD_DCtx* context) { ZSTD_freeDCtx(context); }

// libzstd refuses frames whose window exceeds 2^27 bytes (128 MiB) by default;
// that is the decoder's whole memory bound, so it is set here on purpose.
constexpr int window_log_max = 27;

}  // namespace

// Zstandard frames through libzstd's streaming decoder; frames that follow one
// another in the entry are decoded in turn.
Status decode_zstd(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    const Handle<ZSTD_DCtx, free_context> context(ZSTD_createDCtx());
    if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, window_log_max)))
        return corrupt_data("Zstandard");

    std::array<std::uint8_t, output_chunk_size> out;
    ZSTD_inBuffer in{nullptr, 0, 0};
    std::size_t hint = 1;  // 0 once a frame is complete and flushed
    for (;;) {
        if (in.pos == in.size && !input.exhausted()) {
            auto piece = input.next();
            if (!piece) return piece.failure();
            in = ZSTD_inBuffer{piece->data(), piece->size(), 0};
        }
        if (hint == 0 && in.pos == in.size && input.exhausted()) return {};
        ZSTD_outBuffer out_buffer{out.data(), out.size(), 0};
        const std::size_t in_before = in.pos;
        hint = ZSTD_decompressStream(context.get(), &out_buffer, &in);
        if (ZSTD_isError(hint)) return corrupt_data("Zstandard");
        if (out_buffer.pos > 0) {
            if (auto written = output(std::span(out.data(), out_buffer.pos)); !written) return written;
        }
        if (out_buffer.pos > 0 || in.pos != in_before) continue;
        if (in.pos == in.size && input.exhausted()) return hint == 0 ? Status{} : truncated_data();
        return corrupt_data("Zstandard");
    }
}

}  // namespace orlix::zip
