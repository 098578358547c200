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

// The block length the library recommends for a basis of that size (about
// its square root).
std::size_t default_block_length(std::uint64_t basis_size);

// The block length deltas are made with: 1 KiB, or for a basis of more than
// 4 GiB the power of two that keeps it to about four million blocks (the
// signature takes some 40 bytes a block in memory). Against the library's
// recommendation it halves the delta of a 2 GB pack with scattered changes
// (bench/delta: 160 KB against 311 KB where xdelta3 -9 takes 152 KB), and
// keeps a rebuilt executable's within a tenth of xdelta3's.
std::size_t block_length_for(std::uint64_t basis_size);

// Writes the delta that turns the basis into the result to `delta`. A block
// length of 0 takes default_block_length. Fails with a reader's or the
// sink's text, or "the signature: …" / "the delta: …" with the library's.
// The library checks the strength of its block checksums against the
// basis's size whatever the block length.
Status make_delta(const DeltaInput& input, std::size_t block_length, const ByteSink& delta);

}  // namespace orlix::delta
