/*
 * Writes what a command tells its user and turns its result into an Exit. Steps and problems go
 * through a Reporter, which holds one mutex while it wipes the progress bar, writes and flushes,
 * so lines from several threads neither mix nor land on a half-drawn bar. The functions failed and
 * refused both end in finish, which adds the closing "done" line, and run_guarded wraps a whole
 * command to turn an exception into such a failure. ProofEvents feeds the same bar from the
 * launcher's events.
 */
#include "tools/publish/commands/report.hpp"

#include <algorithm>
#include <exception>
#include <cinttypes>

namespace orlix::publish {

void Reporter::step(const Json& line, const std::string& text) {
    std::lock_guard lock(m_mutex);
    clear_bar_locked();
    // An empty text prints nothing in the text form, while the JSON form still gets its line.
    if (m_form == OutputForm::JsonLines) {
        std::fputs((to_compact_json(line) + "\n").c_str(), m_out);
    } else if (!text.empty()) {
        std::fputs((text + "\n").c_str(), m_out);
    }
    std::fflush(m_out);
}

void Reporter::problem(const Json& line, const std::string& text) {
    std::lock_guard lock(m_mutex);
    clear_bar_locked();
    if (m_form == OutputForm::JsonLines) {
        std::fputs((to_compact_json(line) + "\n").c_str(), m_out);
        std::fflush(m_out);
        return;
    }
    std::fputs(("orlix-publish: " + text + "\n").c_str(), m_err);
    std::fflush(m_err);
}

Exit finish(Reporter& reporter, Exit exit, const std::string& outcome, const std::string& text) {
    Json line = {{"step", "done"}, {"outcome", outcome}, {"exit", static_cast<int>(exit)}};
    if (!text.empty()) line["text"] = text;
    if (exit == Exit::Done) {
        reporter.step(line, text);
    } else {
        reporter.problem(line, text);
    }
    return exit;
}

Exit run_guarded(Reporter& reporter, const std::function<Exit()>& command) {
    // The message is copied out of the handler, since the exception may be gone by the time the
    // report is written below.
    std::string what;
    try {
        return command();
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "an exception of no known kind";
    }
    // Reporting builds strings and JSON, so it can throw too, above all when memory has run out;
    // the exit status must still come back then.
    try {
        return failed(reporter, "An unexpected error stopped the command: " + what + ".");
    } catch (...) {
        return Exit::Failure;
    }
}

Exit failed(Reporter& reporter, const std::string& text) { return finish(reporter, Exit::Failure, "failed", text); }

Exit refused(Reporter& reporter, const std::vector<std::string>& reasons, const std::string& summary) {
    for (const std::string& reason : reasons) reporter.problem({{"step", "refused"}, {"reason", reason}}, reason);
    return finish(reporter, Exit::Refused, "refused", summary);
}

void Reporter::progress(std::string_view label, std::uint64_t done, std::uint64_t total) {
    if (m_bar == ProgressBar::Off) return;
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // Redraws closer together than 100 ms are dropped. A bar not yet on screen and a call with
    // done at or past total get through, so the bar does not stop short of its end.
    if (m_bar_shown && done < total && now - m_last_draw < std::chrono::milliseconds(100)) return;
    m_last_draw = now;
    constexpr int width = 30;
    // A total of 0 counts as complete, which also avoids dividing by zero. With done 50 of total
    // 200, filled is 7 (7.5 cut down) of 30 and percent is 25.
    const int filled = total == 0 ? width : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * width);
    std::string bar(static_cast<std::size_t>(std::min(filled, width)), '#');
    bar.resize(width, '.');
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    std::fprintf(m_err, "\r%-8.*s [%s] %3d%% ", static_cast<int>(label.size()), label.data(), bar.c_str(), std::min(percent, 100));
    std::fflush(m_err);
    m_bar_shown = true;
}

void Reporter::end_progress() {
    std::lock_guard lock(m_mutex);
    clear_bar_locked();
}

// The caller must hold m_mutex: locking it again here would deadlock, as std::mutex is not
// recursive.
void Reporter::clear_bar_locked() {
    if (!m_bar_shown) return;
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
    m_bar_shown = false;
}

// A payload that is not an object with two unsigned numbers is dropped without a word, so a
// malformed event costs a redraw and not the proof.
void ProofEvents::emit(std::string_view event, std::string payload_json) {
    if (event != "update_progress") return;
    auto payload = parse_json(payload_json);
    if (!payload || !payload->is_object()) return;
    const auto progress = payload->find("progress");
    const auto total = payload->find("total");
    if (progress == payload->end() || total == payload->end()) return;
    if (!progress->is_number_unsigned() || !total->is_number_unsigned()) return;
    m_reporter.progress("proof", progress->get<std::uint64_t>(), total->get<std::uint64_t>());
}

std::string byte_text(std::uint64_t bytes) {
    static constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1023 stays "1023 B" and 1536 becomes "1.5 KiB"; the stop at unit 4 keeps the index inside
    // the table, so larger counts stay in TiB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    else std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace orlix::publish
