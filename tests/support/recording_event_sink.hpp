#pragma once
// An event sink that records what a command emits. Portable: the Windows
// build's unit tests use it too.

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/event_sink.hpp"

namespace orlix::test {

struct RecordedEvent {
    std::string event;
    nlohmann::ordered_json payload;
    std::string payload_text;  // as emitted, byte for byte
    std::thread::id thread;    // the thread that emitted it
};

class RecordingEventSink final : public EventSink {
public:
    void emit(std::string_view event, std::string payload_json) override;
    std::vector<RecordedEvent> events() const;
    // "phase progress/total message" per event, for readable comparisons.
    std::vector<std::string> lines() const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

}  // namespace orlix::test
