/*
 * Stores each event with its parsed payload, its exact text and the emitting thread under a mutex,
 * and hands out copies.
 */
#include "support/recording_event_sink.hpp"

namespace orlix::test {

void RecordingEventSink::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_mutex);
    // Braced members are evaluated left to right, so the text is parsed before it is moved away.
    m_events.push_back({std::string(event), nlohmann::ordered_json::parse(payload_json), std::move(payload_json),
                        std::this_thread::get_id()});
}

std::vector<RecordedEvent> RecordingEventSink::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingEventSink::lines() const {
    std::vector<std::string> lines;
    // events() takes the lock itself, so holding it here would deadlock.
    for (const auto& recorded : events()) {
        const auto& p = recorded.payload;
        lines.push_back(p["phase"].get<std::string>() + " " + std::to_string(p["progress"].get<std::uint64_t>()) + "/" +
                        std::to_string(p["total"].get<std::uint64_t>()) + " " + p["message"].get<std::string>());
    }
    return lines;
}

}  // namespace orlix::test
