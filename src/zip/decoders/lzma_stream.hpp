#pragma once
// The loop that LZMA (method 14) and XZ (method 95) share: liblzma's
// lzma_stream fed from the entry's input, drained into the sink.

#include <lzma.h>

#include <cstdint>

#include "zip/decoder.hpp"

namespace orlix::zip {

// Runs `stream` until its end. With `output_limit` set, stops once that many
// bytes came out (LZMA data without an end marker ends only by its size).
// `pending` is input already taken from `input` and not yet decoded.
Status run_lzma_stream(lzma_stream& stream, std::span<const std::uint8_t> pending, CompressedInput& input,
                       const DataSink& output, std::uint64_t output_limit, const char* method_name);

inline constexpr std::uint64_t no_output_limit = UINT64_MAX;

// liblzma's decoders allocate the dictionary that the data asks for; above
// this the entry is refused rather than trusted. Every preset of the common
// tools stays well below it (at most a 64 MiB dictionary).
inline constexpr std::uint64_t lzma_memory_limit = 256ull << 20;

}  // namespace orlix::zip
