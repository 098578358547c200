#pragma once
// Real ZIP archives made at test time by Python's zipfile (make_zip.py beside
// this file), and an event sink that records what a command emits.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/event_sink.hpp"

namespace orlix::test {

// `entries` is make_zip.py's JSON list, e.g.
// {{"name":"data/"}, {"name":"data/a.pak","data":"x","method":"deflate"}}.
// Throws when the archive cannot be made.
void make_zip(const std::filesystem::path& out, const nlohmann::json& entries);

// The same archive's bytes, for a test server to serve.
std::string make_zip_bytes(const nlohmann::json& entries);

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
