#include "app/modules/listener_event_sink.hpp"

namespace orlix::modules {

void ListenerEventSink::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_order);
    const std::string name = to_compact_json(Json(std::string(event)));
    for (const auto& listener : m_listeners.listeners_of(event)) {
        std::string message;
        message.reserve(payload_json.size() + name.size() + 40);
        message.append("{\"event\":").append(name);
        message.append(",\"id\":").append(std::to_string(listener.id));
        message.append(",\"payload\":").append(payload_json).append("}");
        m_pages.call_page(listener.page, listener.handler, std::move(message));
    }
}

}  // namespace orlix::modules
