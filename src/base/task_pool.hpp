#pragma once
// A pool of threads that grows on demand: a task never waits for another to
// finish, since commands block on the network and the disk (up to max_threads).
// Idle threads are reused and leave after a while. An exception that escapes a
// task is swallowed so that it cannot end the process; a task that owes someone
// an answer catches its own. Safe to call from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orlix {

class TaskPool {
public:
    explicit TaskPool(std::size_t max_threads = 64, std::chrono::seconds idle_timeout = std::chrono::seconds(10));
    ~TaskPool();  // waits for the running tasks and joins every thread
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void post(std::function<void()> task);

private:
    void run_worker();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<std::function<void()>> m_queue;
    std::map<std::thread::id, std::thread> m_running;
    // Threads that left their loop; joined at the next post or at the end, so
    // none outlives the pool (their thread-local clean-up included).
    std::vector<std::thread> m_finished;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    const std::size_t m_max_threads;
    const std::chrono::seconds m_idle_timeout;
};

// The two pools every command may use: workers for command bodies, and a
// separate pool for blocking work (archive extraction, credential calls).
struct Runtime {
    TaskPool workers;
    TaskPool blocking;
};

}  // namespace orlix
