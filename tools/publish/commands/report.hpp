#pragma once
// What the tool tells its user: a line of text per step on stdout, or with
// --json one JSON object per line; and a progress bar on stderr when stderr is
// a terminal. Every function is safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "commands/event_sink.hpp"

namespace orlix::publish {

enum class OutputForm { Text, JsonLines };
enum class ProgressBar { Off, On };

class Reporter {
public:
    Reporter(OutputForm form, ProgressBar bar, std::FILE* out = stdout, std::FILE* err = stderr)
        : m_form(form), m_bar(bar), m_out(out), m_err(err) {}

    // `line` must hold "step" first; `text` is what a reader of the text form
    // sees (nothing when empty).
    void step(const Json& line, const std::string& text);
    void progress(std::string_view label, std::uint64_t done, std::uint64_t total);
    void end_progress();
    OutputForm form() const { return m_form; }
    // A text for stderr in the text form (failures, refusals); a JSON line on stdout otherwise.
    void problem(const Json& line, const std::string& text);

private:
    void clear_bar_locked();

    const OutputForm m_form;
    const ProgressBar m_bar;
    std::FILE* m_out;
    std::FILE* m_err;
    std::mutex m_mutex;
    bool m_bar_shown = false;
    std::chrono::steady_clock::time_point m_last_draw{};
};

// The launcher's update_progress events, as install_archive emits them during
// the proof, drawn on the bar.
class ProofEvents final : public EventSink {
public:
    explicit ProofEvents(Reporter& reporter) : m_reporter(reporter) {}
    void emit(std::string_view event, std::string payload_json) override;

private:
    Reporter& m_reporter;
};

// The program's exit status. Every command ends in one Exit and a last
// "done" line (finish below).
enum class Exit : int { Done = 0, Failure = 1, Usage = 2, Refused = 3 };

// The last line: {"step":"done","outcome":"ok|unchanged|failed|refused","exit":N,"text":…};
// in the text form the text alone, on stderr for a failure or refusal.
Exit finish(Reporter& reporter, Exit exit, const std::string& outcome, const std::string& text);

// finish with Exit::Failure and the text.
Exit failed(Reporter& reporter, const std::string& text);

// Each reason as a "refused" problem line, then finish with Exit::Refused and the summary.
Exit refused(Reporter& reporter, const std::vector<std::string>& reasons, const std::string& summary);

// Runs a command so that an exception it lets out (a library's surprise, the
// system out of memory) ends it as a failure, "An unexpected error stopped
// the command: <what>.", instead of ending the process: the stack unwinds,
// and every lock and scratch directory on it is let go.
Exit run_guarded(Reporter& reporter, const std::function<Exit()>& command);

// "1.2 MiB" and the like, for the text form.
std::string byte_text(std::uint64_t bytes);

}  // namespace orlix::publish
