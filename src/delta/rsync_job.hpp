#pragma once
// One librsync job (a signature, a delta or a patch) driven by pushing its
// input in pieces: whatever it makes goes to an output callback through a
// fixed buffer, so a job of any size holds only the library's own state and
// that buffer.
//
// A RsyncJob is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

struct rs_job;

namespace orlix::delta {

// Receives the job's output in order; a failure ends the job with that text.
using ByteSink = std::function<Status(std::span<const std::uint8_t>)>;

class RsyncJob {
public:
    // Takes over a job the library made; `what` names it in failure texts.
    RsyncJob(rs_job* job, std::string what, ByteSink output);
    RsyncJob(RsyncJob&&) noexcept;
    RsyncJob& operator=(RsyncJob&&) noexcept;
    ~RsyncJob();

    // Hands the job more input; everything it makes meanwhile reaches the
    // output. Fails with the output's text, with a failure that a callback of
    // the job stored through `set_callback_failure`, or with
    // "<what>: <the library's description>".
    Status feed(std::span<const std::uint8_t> input);

    // The input has ended: runs the job to its end. Input that ends before
    // the job does fails with "<what>: unexpected end of input".
    Status finish();

    // Whether the job has come to its end (a delta's end command, say) while
    // input was still being fed.
    bool done() const { return m_done; }

    // For the job's callbacks (which report only a library code): the text
    // the job ends with instead of the library's.
    void set_callback_failure(Failure failure) { m_callback_failure = std::move(failure.text); }

private:
    Status run(std::span<const std::uint8_t> input, bool end);
    Status library_failure(int code);

    struct Free {
        void operator()(rs_job* job) const noexcept;
    };
    std::unique_ptr<rs_job, Free> m_job;
    std::string m_what;
    ByteSink m_output;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::string m_callback_failure;
    bool m_done = false;
};

}  // namespace orlix::delta
