#include "commands/updater/delta_making.hpp"

#include <algorithm>
#include <numeric>

#include "commands/updater/update_progress.hpp"

namespace orlix::updater {

DeltaMaking::DeltaMaking(const std::vector<std::uint64_t>& sizes, EventSink& events)
    : m_events(events), m_entry_count(sizes.size()) {
    if (sizes.size() > 1) {
        m_order.resize(sizes.size() - 1);
        std::iota(m_order.begin(), m_order.end(), std::size_t{1});
        std::stable_sort(m_order.begin(), m_order.end(), [&sizes](std::size_t a, std::size_t b) {
            return sizes[a] > sizes[b];
        });
    }
}

std::optional<std::size_t> DeltaMaking::take() {
    std::lock_guard lock(m_mutex);
    if (m_failure || m_taken == m_order.size()) return std::nullopt;
    return m_order[m_taken++];
}

void DeltaMaking::made() {
    std::lock_guard lock(m_mutex);
    ++m_made;
    emit_progress(m_events, extracting_progress(m_made, m_entry_count));
}

void DeltaMaking::fail(Failure failure) {
    std::lock_guard lock(m_mutex);
    if (m_failure) return;
    m_failure = std::move(failure);
    m_failed.store(true, std::memory_order_relaxed);
}

}  // namespace orlix::updater
