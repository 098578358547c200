#pragma once
// The update_progress event: what a running update tells every window.
// emit_progress is safe to call from any thread (the sink orders the events).

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/event_sink.hpp"
#include "base/json.hpp"

namespace orlix::updater {

inline constexpr std::string_view update_progress_event = "update_progress";

struct UpdateProgress {
    std::string phase;  // "downloading", "extracting" or "done"
    std::uint64_t progress = 0;
    std::uint64_t total = 0;  // 0: unknown
    std::string message;
};

// Members in the order phase, progress, total, message.
Json to_json(const UpdateProgress& progress);

void emit_progress(EventSink& events, const UpdateProgress& progress);

// The event texts. "…" is U+2026.
UpdateProgress metadata_progress();
std::string downloading_message(std::string_view version);
UpdateProgress extracting_progress(std::uint64_t position, std::uint64_t count);
UpdateProgress done_progress(std::string_view latest_version);

}  // namespace orlix::updater
