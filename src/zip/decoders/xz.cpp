#include "base/handle.hpp"
#include "zip/decoders/decoders.hpp"
#include "zip/decoders/lzma_stream.hpp"

namespace orlix::zip {
namespace {

void end_stream(lzma_stream* stream) { lzma_end(stream); }

}  // namespace

// One XZ stream through liblzma, its dictionary held to the memory limit.
Status decode_xz(const EntryInfo&, CompressedInput& input, const DataSink& output) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, lzma_memory_limit, 0) != LZMA_OK) return corrupt_data("XZ");
    const Handle<lzma_stream, end_stream> owner(&stream);
    return run_lzma_stream(stream, {}, input, output, no_output_limit, "XZ");
}

}  // namespace orlix::zip
