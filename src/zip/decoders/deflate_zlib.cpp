/*
 * Decodes a deflate entry by passing pieces of compressed input through zlib's inflate into a
 * small buffer, which goes to the sink after every call, before the return code is examined.
 */
#include <zlib.h>

#include "base/handle.hpp"
#include "zip/decoders/decoders.hpp"

namespace orlix::zip {
namespace {

void end_inflate(z_stream* stream) { inflateEnd(stream); }

}  // namespace

// Raw deflate (no zlib header) through zlib's inflate.
Status decode_deflate(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    z_stream stream{};
    // A negative value selects raw deflate; MAX_WBITS gives the full 32 KiB window, the farthest a
    // deflate distance can reach.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return corrupt_data("deflate");
    const Handle<z_stream, end_inflate> owner(&stream);

    std::array<std::uint8_t, output_chunk_size> out;
    for (;;) {
        if (stream.avail_in == 0 && !input.exhausted()) {
            auto piece = input.next();
            if (!piece) return piece.failure();
            stream.next_in = const_cast<Bytef*>(piece->data());
            stream.avail_in = static_cast<uInt>(piece->size());
        }
        const uInt in_before = stream.avail_in;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = out.size() - stream.avail_out;
        if (produced > 0) {
            if (auto written = output(std::span(out.data(), produced)); !written) return written;
        }
        if (rc == Z_STREAM_END) return {};
        const bool progressed = produced > 0 || stream.avail_in != in_before;
        if (rc == Z_OK || (rc == Z_BUF_ERROR && progressed)) continue;
        // inflate may still hold output after taking the last input byte, so it is called again
        // with none. The data counts as truncated only once such a call yields nothing.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && input.exhausted()) return truncated_data();
        return corrupt_data("deflate");
    }
}

}  // namespace orlix::zip
