#pragma once
// A pool of threads that grows on demand: a task never waits for another to
// finish, since commands block on the network and the disk (up to max_threads).
// Idle threads are reused and leave after a while. A task that no thread can
// take (no idle one, and a new one cannot start) is refused at once rather
// than left waiting in the queue. An exception that escapes a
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

#include "base/result.hpp"

namespace orlix {

class TaskPool {
public:
    // Starts a thread running its argument; throws std::system_error when the
    // system cannot, as std::thread's constructor does.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    explicit TaskPool(std::size_t max_threads = 64, std::chrono::seconds idle_timeout = std::chrono::seconds(10),
                      ThreadStarter start_thread = {});
    ~TaskPool();  // waits for the running tasks and joins every thread
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Fails with the system's text ("<message> (os error <n>)") when the task
    // needs a new thread and none can start; the task is then dropped unrun.
    [[nodiscard]] Status post(std::function<void()> task);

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
    const ThreadStarter m_start_thread;
};

// The two pools every command may use: workers for command bodies, and a
// separate pool for blocking work (archive extraction, credential calls).
struct Runtime {
    TaskPool workers;
    TaskPool blocking;
};

}  // namespace orlix
