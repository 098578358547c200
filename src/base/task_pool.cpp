#include "base/task_pool.hpp"

#include <system_error>

#include "base/os_error.hpp"

namespace orlix {
namespace {

// The last guard: an exception that a task lets escape would end the process
// (std::terminate). Tasks that answer someone catch their own and answer with
// a failure; here the thread only survives for the next task.
void run_guarded(const std::function<void()>& task) noexcept {
    try {
        task();
    } catch (...) {
    }
}

}  // namespace

TaskPool::TaskPool(std::size_t max_threads, std::chrono::seconds idle_timeout, ThreadStarter start_thread)
    : m_max_threads(max_threads == 0 ? 1 : max_threads),
      m_idle_timeout(idle_timeout),
      m_start_thread(start_thread ? std::move(start_thread)
                                  : [](std::function<void()> body) { return std::thread(std::move(body)); }) {}

TaskPool::~TaskPool() {
    std::vector<std::thread> finished;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        m_drained.wait(lock, [this] { return m_running.empty(); });
        finished.swap(m_finished);
    }
    for (auto& thread : finished) thread.join();
}

Status TaskPool::post(std::function<void()> task) {
    std::vector<std::thread> finished;
    std::function<void()> refused_task;  // destroyed outside the lock
    Status outcome = Ok{};
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
        m_queue.push_back(std::move(task));
        // An idle thread that was woken still counts as idle until it takes its
        // task, so the queue can hold more tasks than there are threads to take
        // them: each task beyond the idle count gets a thread of its own.
        const bool an_idle_thread_takes_it = m_queue.size() <= m_idle;
        if (an_idle_thread_takes_it || m_running.size() >= m_max_threads) {
            m_wake.notify_one();
        } else {
            // The new thread waits for this lock before it can leave, so its
            // entry is in place by then.
            try {
                std::thread thread = m_start_thread([this] { run_worker(); });
                const auto id = thread.get_id();
                m_running.emplace(id, std::move(thread));
            } catch (const std::system_error& error) {
                // No thread would ever take it: the caller answers instead.
                refused_task = std::move(m_queue.back());
                m_queue.pop_back();
                outcome = fail(os_error_text(error.code()));
            }
        }
    }
    for (auto& thread : finished) thread.join();  // they have left their loop already
    return outcome;
}

void TaskPool::run_worker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stopping) break;
            ++m_idle;
            const bool woken = m_wake.wait_for(lock, m_idle_timeout, [this] { return !m_queue.empty() || m_stopping; });
            --m_idle;
            if (!woken) break;
            continue;
        }
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        run_guarded(task);
        lock.lock();
    }
    auto self = m_running.extract(std::this_thread::get_id());
    m_finished.push_back(std::move(self.mapped()));
    if (m_running.empty()) m_drained.notify_all();
}

}  // namespace orlix
