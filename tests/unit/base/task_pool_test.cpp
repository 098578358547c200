// The task pool: a task never waits behind another, however the tasks arrive.

#include "base/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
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

class Tally {
public:
    void add(bool met) {
        std::lock_guard lock(m_mutex);
        ++(met ? m_met : m_missed);
    }
    int met() {
        std::lock_guard lock(m_mutex);
        return m_met;
    }
    int missed() {
        std::lock_guard lock(m_mutex);
        return m_missed;
    }

private:
    std::mutex m_mutex;
    int m_met = 0;
    int m_missed = 0;
};

// Leaves `count` threads in the pool, idle once their first tasks are done.
void warm_up(TaskPool& pool, int count) {
    Meeting meeting(count);
    Meeting done(count);
    for (int i = 0; i < count; ++i) {
        (void)pool.post([&] {
            (void)meeting.arrive_and_wait();
            (void)done.arrive_and_wait();
        });
    }
    done.wait_for_all();
    std::this_thread::sleep_for(50ms);  // let them go back to waiting
}

TEST(TaskPool, TasksPostedTogetherAgainstFewerIdleThreadsAllRunAtOnce) {
    // k idle threads, then k + 1 tasks that can only finish together: the task
    // beyond the idle count must get a thread instead of waiting behind one.
    for (const int idle : {1, 3}) {
        const int tasks = idle + 1;
        Meeting meeting(tasks);
        Tally tally;
        {
            TaskPool pool;
            warm_up(pool, idle);
            for (int i = 0; i < tasks; ++i) (void)pool.post([&] { tally.add(meeting.arrive_and_wait()); });
        }  // the pool waits for its tasks
        EXPECT_EQ(tally.met(), tasks) << idle << " idle threads";
        EXPECT_EQ(tally.missed(), 0) << idle << " idle threads";
    }
}

TEST(TaskPool, ASecondTaskAnswersWhileTheFirstIsBlocked) {
    std::mutex mutex;
    std::condition_variable changed;
    bool second_answered = false;
    bool first_saw_the_answer = false;
    {
        TaskPool pool;
        warm_up(pool, 1);
        (void)pool.post([&] {
            // Blocked until the second task has answered (a long download, say).
            std::unique_lock lock(mutex);
            first_saw_the_answer = changed.wait_for(lock, 10s, [&] { return second_answered; });
        });
        (void)pool.post([&] {
            std::lock_guard lock(mutex);
            second_answered = true;
            changed.notify_all();
        });
    }
    EXPECT_TRUE(second_answered);
    EXPECT_TRUE(first_saw_the_answer);
}

TEST(TaskPool, AThrowingTaskLeavesThePoolWorking) {
    TaskPool pool(1);
    (void)pool.post([] { throw std::runtime_error("escaped"); });
    (void)pool.post([] { throw 7; });
    Meeting after(1);
    bool ran = false;
    (void)pool.post([&] {
        ran = true;
        (void)after.arrive_and_wait();
    });
    after.wait_for_all();
    EXPECT_TRUE(ran);
}

// The system may refuse a new thread (a limit on threads, no memory for a
// stack); this machine's tests run as root, where no limit applies, so the
// refusal is staged through the pool's thread starter.
TEST(TaskPool, ATaskNoThreadCanTakeIsRefusedAtOnceAndThePoolRecovers) {
    std::atomic<int> refusals = 1;
    TaskPool pool(64, std::chrono::seconds(10), [&](std::function<void()> body) {
        if (refusals-- > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    bool ran = false;
    auto refused = pool.post([&] { ran = true; });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), std::make_error_code(std::errc::resource_unavailable_try_again).message() + " (os error " +
                                   std::to_string(EAGAIN) + ")");

    Meeting after(1);
    auto accepted = pool.post([&] { (void)after.arrive_and_wait(); });
    ASSERT_TRUE(accepted.ok()) << accepted.error();
    after.wait_for_all();
    EXPECT_FALSE(ran) << "the refused task never runs later";
}

}  // namespace
}  // namespace orlix
