#include "delta/rsync_job.hpp"

#include <librsync.h>

#include <mutex>

namespace orlix::delta {
namespace {

// What the job makes between two calls of the output: big enough that a
// patch's copies of the basis leave in few writes.
constexpr std::size_t output_buffer_size = 256 << 10;

// The library reports every failure on stderr unless told otherwise; ours
// travel as values, and the launcher writes no log.
void ignore_trace(rs_loglevel, char const*) {}

void silence_library() {
    static std::once_flag silenced;
    std::call_once(silenced, [] { rs_trace_to(&ignore_trace); });
}

}  // namespace

void RsyncJob::Free::operator()(rs_job* job) const noexcept { rs_job_free(job); }

RsyncJob::RsyncJob(rs_job* job, std::string what, ByteSink output)
    : m_job(job), m_what(std::move(what)), m_output(std::move(output)),
      m_buffer(std::make_unique<std::uint8_t[]>(output_buffer_size)) {
    silence_library();
}

RsyncJob::RsyncJob(RsyncJob&&) noexcept = default;
RsyncJob& RsyncJob::operator=(RsyncJob&&) noexcept = default;
RsyncJob::~RsyncJob() = default;

Status RsyncJob::feed(std::span<const std::uint8_t> input) { return run(input, false); }

Status RsyncJob::finish() { return run({}, true); }

Status RsyncJob::library_failure(int code) {
    if (!m_callback_failure.empty()) return fail(m_callback_failure);
    if (code == RS_BLOCKED || code == RS_INPUT_ENDED) return fail(m_what + ": unexpected end of input");
    return fail(m_what + ": " + rs_strerror(static_cast<rs_result>(code)));
}

Status RsyncJob::run(std::span<const std::uint8_t> input, bool end) {
    if (!m_job) return fail(m_what + ": the library could not start the job");
    if (m_done) {
        if (!input.empty()) return fail(m_what + ": data after the end");
        return Ok{};
    }
    rs_buffers_t buffers{};
    // The library reads through a non-const pointer but never writes input.
    buffers.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    buffers.avail_in = input.size();
    buffers.eof_in = end ? 1 : 0;
    for (;;) {
        buffers.next_out = reinterpret_cast<char*>(m_buffer.get());
        buffers.avail_out = output_buffer_size;
        const std::size_t in_before = buffers.avail_in;
        const rs_result result = rs_job_iter(m_job.get(), &buffers);
        const std::size_t made = output_buffer_size - buffers.avail_out;
        if (made > 0) {
            if (auto written = m_output({m_buffer.get(), made}); !written) return written;
        }
        if (result == RS_DONE) {
            m_done = true;
            if (buffers.avail_in > 0) return fail(m_what + ": data after the end");
            return Ok{};
        }
        if (result != RS_BLOCKED) return library_failure(result);
        const bool progressed = made > 0 || buffers.avail_in < in_before;
        // More input is what it waits for: give it when there is some.
        if (!progressed && !end && buffers.avail_in == 0) return Ok{};
        if (!progressed) return library_failure(end ? RS_INPUT_ENDED : RS_INTERNAL_ERROR);
    }
}

}  // namespace orlix::delta
