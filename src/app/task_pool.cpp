/*
 * Runs posted tasks in queue order on detached threads that are started on demand and end after an
 * idle timeout. One mutex guards the queue and the counters, and the destructor waits until the
 * thread count is zero. Stopping is looked at only when the queue is empty, so tasks already
 * queued still run.
 */
#include "app/task_pool.hpp"

namespace orlix {

// A maximum of 0 becomes 1, since otherwise post would never start a thread.
TaskPool::TaskPool(std::size_t max_threads, std::chrono::seconds idle_timeout)
    : m_max_threads(max_threads == 0 ? 1 : max_threads), m_idle_timeout(idle_timeout) {}

TaskPool::~TaskPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_drained.wait(lock, [this] { return m_threads == 0; });
}

void TaskPool::post(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
    if (m_idle > 0 || m_threads >= m_max_threads) {
        m_wake.notify_one();
        return;
    }
    // Counted under the lock before the thread runs, so the limit holds and the destructor waits
    // for this thread too.
    ++m_threads;
    std::thread([this] { run_worker(); }).detach();
}

void TaskPool::run_worker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stopping) break;
            ++m_idle;
            // The result is the condition itself, so a task that arrives just as the time runs out
            // is still taken.
            const bool woken = m_wake.wait_for(lock, m_idle_timeout, [this] { return !m_queue.empty() || m_stopping; });
            --m_idle;
            if (!woken) break;
            continue;
        }
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
    --m_threads;
    // Notified with the lock held, so the destructor cannot finish and destroy the condition
    // variable during this call.
    if (m_threads == 0) m_drained.notify_all();
}

}  // namespace orlix
