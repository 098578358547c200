#pragma once
// Making a delta: the signature of the basis (its blocks' checksums, kept in
// memory: a few bytes per block), then the new file read once against it.
// Both files are read front to back in pieces; neither is held whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "base/result.hpp"
#include "delta/rsync_job.hpp"

namespace orlix::delta {

// Fills the front of `into` with the next bytes of a file and answers how
// many came; 0 at its end. Fails with the reader's text.
using ReadNext = std::function<Result<std::size_t>(std::span<std::uint8_t> into)>;

struct DeltaInput {
    std::uint64_t basis_size = 0;  // chooses the strength of the block checksums
    ReadNext basis;
    ReadNext result;
};

// The block length the library recommends for a basis of that size.
std::size_t default_block_length(std::uint64_t basis_size);

// Writes the delta that turns the basis into the result to `delta`. A block
// length of 0 takes default_block_length. Fails with a reader's or the
// sink's text, or "the signature: …" / "the delta: …" with the library's.
Status make_delta(const DeltaInput& input, std::size_t block_length, const ByteSink& delta);

}  // namespace orlix::delta
