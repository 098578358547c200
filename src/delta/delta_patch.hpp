#pragma once
// Applying a delta to a basis: the delta arrives in pieces (as a ZIP entry
// is read), the basis is read where the delta says with positioned reads,
// and the result goes to a sink as it is made. No file is ever held whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/result.hpp"
#include "delta/rsync_job.hpp"

namespace orlix::delta {

// Fills `into` completely with the basis's bytes from `offset` on, or fails
// with the reader's text.
using BasisRead = std::function<Status(std::uint64_t offset, std::span<std::uint8_t> into)>;

struct Basis {
    std::uint64_t size = 0;
    BasisRead read;
};

class DeltaPatch {
public:
    // The basis must outlive the patch.
    static Result<DeltaPatch> start(const Basis& basis, ByteSink result);

    DeltaPatch(DeltaPatch&&) noexcept;
    DeltaPatch& operator=(DeltaPatch&&) noexcept;
    ~DeltaPatch();

    // The next piece of the delta. Fails with the sink's or the basis
    // reader's text, with delta_damaged_text for a delta that is not one or
    // reaches past the basis, or "the delta: <the library's description>".
    Status feed(std::span<const std::uint8_t> delta);

    // The delta has ended; fails when it was cut short or carried more after
    // its end.
    Status finish();

    struct State;  // what the library's callback reaches

private:
    explicit DeltaPatch(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

inline constexpr const char* delta_damaged_text = "the delta is damaged";

}  // namespace orlix::delta
