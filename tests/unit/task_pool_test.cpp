// The task pool: a task never waits behind another, however the tasks arrive.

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
        pool.post([&] {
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
            for (int i = 0; i < tasks; ++i) pool.post([&] { tally.add(meeting.arrive_and_wait()); });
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
        pool.post([&] {
            // Blocked until the second task has answered (a long download, say).
            std::unique_lock lock(mutex);
            first_saw_the_answer = changed.wait_for(lock, 10s, [&] { return second_answered; });
        });
        pool.post([&] {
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
