/*
 * Decodes a bzip2 entry by moving pieces from the compressed input through libbz2 into a small
 * output buffer, which is emptied into the sink after every call, until the library reports the
 * end of the stream.
 */
#include <bzlib.h>

#include "base/handle.hpp"
#include "zip/decoders/decoders.hpp"

namespace orlix::zip {
namespace {

void end_decompress(bz_stream* stream) { BZ2_bzDecompressEnd(stream); }

}  // namespace

// bzip2 through libbz2, whose memory is fixed by the format (at most a 900 kB
// block), never by the entry.
Status decode_bzip2(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return corrupt_data("bzip2");
    const Handle<bz_stream, end_decompress> owner(&stream);

    std::array<std::uint8_t, output_chunk_size> out;
    for (;;) {
        // A new piece is fetched only when the last one is used up, because next() overwrites the
        // buffer that next_in points into.
        if (stream.avail_in == 0 && !input.exhausted()) {
            auto piece = input.next();
            if (!piece) return piece.failure();
            stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece->data()));
            stream.avail_in = static_cast<unsigned>(piece->size());
        }
        const unsigned in_before = stream.avail_in;
        stream.next_out = reinterpret_cast<char*>(out.data());
        stream.avail_out = static_cast<unsigned>(out.size());
        const int rc = BZ2_bzDecompress(&stream);
        const std::size_t produced = out.size() - stream.avail_out;
        if (produced > 0) {
            if (auto written = output(std::span(out.data(), produced)); !written) return written;
        }
        if (rc == BZ_STREAM_END) return {};
        if (rc != BZ_OK) return corrupt_data("bzip2");
        // libbz2 also returns BZ_OK when it could do nothing for want of input, so progress is
        // measured here. Without this test, data that stops early would keep the loop running
        // forever.
        if (produced > 0 || stream.avail_in != in_before) continue;
        if (stream.avail_in == 0 && input.exhausted()) return truncated_data();
        return corrupt_data("bzip2");
    }
}

}  // namespace orlix::zip
