// The task pool: an exception that escapes a task does not end the process.

#include "base/task_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orlix {
namespace {

using namespace std::chrono_literals;

// A gate that `count` tasks must reach together. Waiting is bounded, so a
// pool that serialises the tasks fails the test instead of hanging it.
class Meeting {
public:
    explicit Meeting(int count) : m_expected(count) {}

    // True when every task arrived while this one was waiting.
    bool arrive_and_wait() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        return m_changed.wait_for(lock, 10s, [this] { return m_arrived >= m_expected; });
    }

    void wait_for_all() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [this] { return m_arrived >= m_expected; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    const int m_expected;
};

TEST(TaskPool, AThrowingTaskLeavesThePoolWorking) {
    TaskPool pool(1);
    pool.post([] { throw std::runtime_error("escaped"); });
    pool.post([] { throw 7; });
    Meeting after(1);
    bool ran = false;
    pool.post([&] {
        ran = true;
        (void)after.arrive_and_wait();
    });
    after.wait_for_all();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace orlix
