#include "delta/delta_patch.hpp"

#include <librsync.h>

#include <optional>

namespace orlix::delta {

struct DeltaPatch::State {
    const Basis* basis = nullptr;
    std::optional<RsyncJob> job;
};

namespace {

// The library asks for `*length` bytes of the basis at `position`, to go into
// `*buffer`: its output buffer, so the bytes are read straight to where the
// result is made.
rs_result copy_from_basis(void* opaque, rs_long_t position, std::size_t* length, void** buffer) {
    auto& state = *static_cast<DeltaPatch::State*>(opaque);
    const Basis& basis = *state.basis;
    if (position < 0 || static_cast<std::uint64_t>(position) >= basis.size || *length == 0) {
        state.job->set_callback_failure(fail(delta_damaged_text));
        return RS_CORRUPT;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(position);
    if (*length > basis.size - offset) {
        state.job->set_callback_failure(fail(delta_damaged_text));
        return RS_CORRUPT;
    }
    auto read = basis.read(offset, {static_cast<std::uint8_t*>(*buffer), *length});
    if (!read) {
        state.job->set_callback_failure(read.failure());
        return RS_IO_ERROR;
    }
    return RS_DONE;
}

Status as_damaged(Status status) {
    if (status) return status;
    // The library's own words for a stream that is not a delta.
    const std::string& text = status.error();
    if (text.find("bad magic") != std::string::npos || text.find("corrupt") != std::string::npos) {
        return fail(delta_damaged_text);
    }
    return status;
}

}  // namespace

DeltaPatch::DeltaPatch(std::unique_ptr<State> state) : m_state(std::move(state)) {}
DeltaPatch::DeltaPatch(DeltaPatch&&) noexcept = default;
DeltaPatch& DeltaPatch::operator=(DeltaPatch&&) noexcept = default;
DeltaPatch::~DeltaPatch() = default;

Result<DeltaPatch> DeltaPatch::start(const Basis& basis, ByteSink result) {
    auto state = std::make_unique<State>();
    state->basis = &basis;
    // The state stays where it is while the patch moves: the library holds it.
    rs_job_t* job = rs_patch_begin(&copy_from_basis, state.get());
    state->job.emplace(job, "the delta", std::move(result));
    return DeltaPatch(std::move(state));
}

Status DeltaPatch::feed(std::span<const std::uint8_t> delta) { return as_damaged(m_state->job->feed(delta)); }

Status DeltaPatch::finish() { return as_damaged(m_state->job->finish()); }

}  // namespace orlix::delta
