#pragma once
// The window's event sink: every emit reaches every listener of the event on
// every page, as {"event":<name>,"id":<listener's event id>,"payload":<payload>}.

#include <mutex>

#include "commands/event_sink.hpp"
#include "app/modules/event_listeners.hpp"
#include "app/modules/page_channel.hpp"

namespace orlix::modules {

class ListenerEventSink final : public EventSink {
public:
    ListenerEventSink(const EventListeners& listeners, PageChannel& pages) : m_listeners(listeners), m_pages(pages) {}

    // Safe from any thread. Emits are serialised so that every page sees them
    // in the order they were made, even when two threads emit.
    void emit(std::string_view event, std::string payload_json) override;

private:
    const EventListeners& m_listeners;
    PageChannel& m_pages;
    std::mutex m_order;
};

}  // namespace orlix::modules
