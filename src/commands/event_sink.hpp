#pragma once
// Where commands send their events. The window host delivers them to every
// listener of every page; orlix-invoke prints them. emit is safe to call from
// any thread, and events reach listeners in the order emit was called.

#include <string>
#include <string_view>

namespace orlix {

class EventSink {
public:
    virtual ~EventSink() = default;
    // payload_json is compact JSON text. A failure to deliver is the sink's own
    // affair and never reaches the emitting command.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace orlix
