#include <algorithm>

#include "base/handle.hpp"
#include "zip/byte_order.hpp"
#include "zip/decoders/decoders.hpp"
#include "zip/decoders/lzma_stream.hpp"

namespace orlix::zip {
namespace {

// The entry begins with the LZMA header of the ZIP format: the encoder's
// version (2 bytes), the size of the properties (2 bytes, always 5), then the
// properties themselves: lc/lp/pb in one byte and the dictionary size.
constexpr std::size_t header_size = 4 + 5;
constexpr std::uint16_t flag_end_marker = 1u << 1;

void end_stream(lzma_stream* stream) { lzma_end(stream); }

Failure corrupt() { return corrupt_data("LZMA"); }

}  // namespace

Status decode_lzma(const EntryInfo& entry, CompressedInput& input, const DataSink& output) {
    auto first = input.next();
    if (!first) return first.failure();
    if (first->size() < header_size) return truncated_data();
    const std::span<const std::uint8_t> header = first->first(header_size);
    if (read_u16(header, 2) != 5) return corrupt();

    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) return corrupt();
    unsigned lclppb = header[4];
    if (lclppb >= 9 * 5 * 5) return corrupt();
    options.lc = lclppb % 9;
    lclppb /= 9;
    options.lp = lclppb % 5;
    options.pb = lclppb / 5;
    // A dictionary larger than the entry is never used past the entry's size,
    // so it is cut to that size before it is allocated.
    const std::uint64_t wanted = std::min<std::uint64_t>(read_u32(header, 5), entry.uncompressed_size);
    if (wanted > lzma_memory_limit) return fail("invalid Zip archive: LZMA dictionary is too large");
    options.dict_size = std::max<std::uint32_t>(static_cast<std::uint32_t>(wanted), LZMA_DICT_SIZE_MIN);

    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return corrupt();
    const Handle<lzma_stream, end_stream> owner(&stream);

    // Without the end-marker flag the data ends only by the entry's size.
    const bool has_end_marker = (entry.flags & flag_end_marker) != 0;
    return run_lzma_stream(stream, first->subspan(header_size), input, output,
                           has_end_marker ? no_output_limit : entry.uncompressed_size, "LZMA");
}

}  // namespace orlix::zip
