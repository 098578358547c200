#pragma once
// Which page callbacks listen to which event. Filled by plugin:event|listen,
// read by the event sink on every emit. Safe to call from any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/modules/page_channel.hpp"

namespace orlix::modules {

using EventId = std::uint32_t;

struct Listener {
    EventId id;
    PageId page;
    CallbackId handler;
};

class EventListeners {
public:
    // Registers `handler` of `page` for `event`; the answer is the page's handle.
    EventId listen(std::string event, PageId page, CallbackId handler);
    // Unknown ids are ignored: the page may unlisten twice.
    void unlisten(std::string_view event, EventId id);
    // A page that navigated or closed loses its listeners.
    void drop_page(PageId page);

    std::vector<Listener> listeners_of(std::string_view event) const;

private:
    struct Entry {
        std::string event;
        Listener listener;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;  // in order of registration
    EventId m_next = 1;
};

// Event names hold only letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace orlix::modules
