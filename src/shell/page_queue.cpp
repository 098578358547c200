/*
 * Collects messages and tasks from several threads under one mutex, then delivers them on the
 * draining thread with the mutex released. Consecutive messages are grouped by page, and a task
 * closes the group so that it runs after what was queued before it.
 */
#include "shell/page_queue.hpp"

#include <map>
#include <vector>

namespace orlix::shell {

PageQueue::Wake PageQueue::push_message(modules::PageId page, modules::CallbackId callback, std::string message_json) {
    return push(Message{page, callback, std::move(message_json)});
}

PageQueue::Wake PageQueue::push_task(Task task) { return push(std::move(task)); }

PageQueue::Wake PageQueue::push(Entry entry) {
    std::lock_guard lock(m_mutex);
    // Read under the same lock as the push, so of several threads pushing onto an empty queue just
    // one is told to wake the main thread.
    const bool was_empty = m_entries.empty();
    m_entries.push_back(std::move(entry));
    return was_empty ? Wake::Yes : Wake::No;
}

std::size_t PageQueue::drain(const Evaluate& evaluate) {
    return drain_batches([&](modules::PageId page, const Batch& batch) { evaluate(page, delivery_script(batch)); });
}

std::size_t PageQueue::drain_batches(const DeliverBatch& deliver) {
    std::deque<Entry> taken;
    {
        std::lock_guard lock(m_mutex);
        // Swapping leaves the queue empty and frees the lock, so a task or delivery may push
        // without deadlock; that entry gets Wake::Yes and waits for the next drain.
        taken.swap(m_entries);
    }
    // Pages in the order they first appear in the run, each with its batch.
    std::vector<modules::PageId> page_order;
    std::map<modules::PageId, Batch> batches;
    const auto flush = [&] {
        for (const auto page : page_order) deliver(page, batches[page]);
        page_order.clear();
        batches.clear();
    };
    // For A1, B1, A2, task, A3, page A gets [1, 2], B gets [1], the task runs, then A gets [3];
    // the result is 5. Order holds within a page, not between pages.
    for (auto& entry : taken) {
        if (auto* message = std::get_if<Message>(&entry)) {
            auto& batch = batches[message->page];
            if (batch.empty()) page_order.push_back(message->page);
            // The batch points into `taken`, which must therefore not change size before the last
            // flush.
            batch.emplace_back(message->callback, &message->json);
            continue;
        }
        flush();
        std::get<Task>(entry)();
    }
    flush();
    return taken.size();
}

std::string delivery_script(const std::vector<std::pair<modules::CallbackId, const std::string*>>& batch) {
    // Only an estimate to avoid regrowth; a longer script still comes out whole.
    std::size_t length = 64;
    for (const auto& [callback, json] : batch) length += json->size() + 16;
    std::string script;
    script.reserve(length);
    script.append("window.__ORLIX_DELIVER__&&window.__ORLIX_DELIVER__([");
    bool first = true;
    for (const auto& [callback, json] : batch) {
        if (!first) script.push_back(',');
        first = false;
        script.push_back('[');
        script.append(std::to_string(callback)).push_back(',');
        // Inserted unescaped, so it must already be valid JSON: callback 7 with {"a":1} becomes
        // [7,{"a":1}].
        script.append(*json).push_back(']');
    }
    script.append("]);");
    return script;
}

}  // namespace orlix::shell
