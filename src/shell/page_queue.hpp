#pragma once
// Everything the backend sends to pages, in one ordered queue: callback
// messages (events, channel messages) and main-thread tasks (call replies).
// Workers push; the main thread drains the whole queue at once, turning each
// run of messages into one script per page, so a burst of events costs one
// script evaluation instead of one per event.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/modules/page_channel.hpp"

namespace orlix::shell {

class PageQueue {
public:
    using Task = std::function<void()>;
    // Runs `script` in `page`; unknown pages are skipped by the callee.
    using Evaluate = std::function<void(modules::PageId page, const std::string& script)>;

    enum class Wake { No, Yes };

    // Safe from any thread. Wake::Yes when the queue was empty: the caller
    // then schedules one drain on the main thread.
    Wake push_message(modules::PageId page, modules::CallbackId callback, std::string message_json);
    Wake push_task(Task task);

    using Batch = std::vector<std::pair<modules::CallbackId, const std::string*>>;
    // Hands one batch of messages to `page`, in whatever form the host sends.
    using DeliverBatch = std::function<void(modules::PageId page, const Batch& batch)>;

    // Main thread: takes everything queued so far and delivers it in order.
    // Messages between two tasks go out as one script per page before the
    // next task runs. Returns the number of entries handled.
    std::size_t drain(const Evaluate& evaluate);
    // The same, with each batch handed over as it is.
    std::size_t drain_batches(const DeliverBatch& deliver);

private:
    struct Message {
        modules::PageId page;
        modules::CallbackId callback;
        std::string json;
    };
    using Entry = std::variant<Message, Task>;

    Wake push(Entry entry);

    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

// The script that hands a batch of messages to the page's callbacks:
// window.__ORLIX_DELIVER__([[callback, message], ...]).
std::string delivery_script(const std::vector<std::pair<modules::CallbackId, const std::string*>>& batch);

}  // namespace orlix::shell
