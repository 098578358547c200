/*
 * Keeps all listeners in one list behind one mutex, which every method locks for its whole run.
 */
#include "app/modules/event_listeners.hpp"

#include <algorithm>

namespace orlix::modules {

// Ids come from one counter shared by all events and pages: the first two calls get 1 and 2, even
// for different events.
EventId EventListeners::listen(std::string event, PageId page, CallbackId handler) {
    std::lock_guard lock(m_mutex);
    const EventId id = m_next++;
    m_entries.push_back({std::move(event), {id, page, handler}});
    return id;
}

void EventListeners::unlisten(std::string_view event, EventId id) {
    std::lock_guard lock(m_mutex);
    // Both id and event must match, so id 2 given with another event's name removes nothing.
    std::erase_if(m_entries, [&](const Entry& e) { return e.listener.id == id && e.event == event; });
}

void EventListeners::drop_page(PageId page) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.listener.page == page; });
}

std::vector<Listener> EventListeners::listeners_of(std::string_view event) const {
    std::lock_guard lock(m_mutex);
    // Returns copies, so the caller can use them after the lock is released while other threads
    // change the list.
    std::vector<Listener> found;
    for (const auto& entry : m_entries) {
        if (entry.event == event) found.push_back(entry.listener);
    }
    return found;
}

bool is_valid_event_name(std::string_view name) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    };
    // all_of is true for an empty range, so the empty name needs its own test.
    return !name.empty() && std::all_of(name.begin(), name.end(), allowed);
}

}  // namespace orlix::modules
