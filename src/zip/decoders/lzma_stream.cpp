/*
 * Drives a liblzma decoder that the caller has already set up, refilling its input when empty and
 * passing output to the sink, until the stream ends or the output limit is reached.
 */
#include "zip/decoders/lzma_stream.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace orlix::zip {

Status run_lzma_stream(lzma_stream& stream, std::span<const std::uint8_t> pending, CompressedInput& input,
                       const DataSink& output, std::uint64_t output_limit, const char* method_name) {
    stream.next_in = pending.data();
    stream.avail_in = pending.size();
    std::array<std::uint8_t, output_chunk_size> out;
    std::uint64_t produced_total = 0;
    for (;;) {
        // Tested before any input is fetched, so a limit of 0 succeeds at once.
        if (produced_total == output_limit) return {};
        if (stream.avail_in == 0 && !input.exhausted()) {
            auto piece = input.next();
            if (!piece) return piece.failure();
            stream.next_in = piece->data();
            stream.avail_in = piece->size();
        }
        const std::size_t in_before = stream.avail_in;
        // Capping the room stops output exactly at the limit: for 10,000 bytes, the calls offer at
        // most 8,192 and then 1,808.
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), output_limit - produced_total));
        stream.next_out = out.data();
        stream.avail_out = room;
        // Once LZMA_FINISH is used, liblzma expects it on every later call. That holds here,
        // because exhausted input never refills.
        const lzma_action action = stream.avail_in == 0 && input.exhausted() ? LZMA_FINISH : LZMA_RUN;
        const lzma_ret rc = lzma_code(&stream, action);
        const std::size_t produced = room - stream.avail_out;
        if (produced > 0) {
            produced_total += produced;
            if (auto written = output(std::span(out.data(), produced)); !written) return written;
        }
        if (rc == LZMA_STREAM_END) return {};
        if (rc == LZMA_MEMLIMIT_ERROR || rc == LZMA_MEM_ERROR)
            return fail("invalid Zip archive: " + std::string(method_name) + " dictionary is too large");
        const bool progressed = produced > 0 || stream.avail_in != in_before;
        if (rc == LZMA_OK && progressed) continue;
        // liblzma returns LZMA_OK for a first call without progress and LZMA_BUF_ERROR only for a
        // repeated one, so both can mean truncation.
        if ((rc == LZMA_OK || rc == LZMA_BUF_ERROR) && stream.avail_in == 0 && input.exhausted())
            return truncated_data();
        return corrupt_data(method_name);
    }
}

}  // namespace orlix::zip
