#pragma once
// The files of a delta archive shared out among the threads that make them,
// largest first, and how the making goes: the first failure ends it for
// every thread, and each file made is one "extracting" event.
//
// Safe to use from any number of threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "commands/event_sink.hpp"

namespace orlix::updater {

class DeltaMaking {
public:
    // `sizes[i]` is what archive entry i makes; entry 0, the index, is read
    // already and counts as the first event.
    DeltaMaking(const std::vector<std::uint64_t>& sizes, EventSink& events);

    // The next entry to make; none once every entry is taken or one failed.
    std::optional<std::size_t> take();
    // One more entry is made and checked: its event.
    void made();
    // Keeps the first failure; later ones follow from it.
    void fail(Failure failure);

    // Whether a thread has failed: one in the middle of a long file gives up.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }
    // The first failure. Call once every thread is done.
    std::optional<Failure> failure() const { return m_failure; }

private:
    EventSink& m_events;
    const std::size_t m_entry_count;
    std::mutex m_mutex;
    std::vector<std::size_t> m_order;  // entries, largest first
    std::size_t m_taken = 0;
    std::size_t m_made = 1;
    std::optional<Failure> m_failure;
    std::atomic<bool> m_failed = false;
};

}  // namespace orlix::updater
