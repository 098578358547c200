// How the delta road shares out its files among its makers: the largest
// first (so the longest hash starts at once), every entry once, nothing more
// after a failure, and one "extracting" event per file made.

#include "commands/updater/delta_making.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "support/recording_event_sink.hpp"

namespace orlix::updater {
namespace {

std::vector<std::size_t> take_all(DeltaMaking& making) {
    std::vector<std::size_t> taken;
    while (const auto entry = making.take()) taken.push_back(*entry);
    return taken;
}

TEST(DeltaMaking, HandsOutTheLargestFirstAndEveryEntryOnce) {
    struct Case {
        const char* label;
        std::vector<std::uint64_t> sizes;  // entry 0 is the index
        std::vector<std::size_t> taken;
    };
    const std::vector<Case> cases = {
        {"only the index", {0}, {}},
        {"one file", {0, 7}, {1}},
        {"sizes in any order, ties in archive order", {0, 10, 300, 20, 300, 0}, {2, 4, 3, 1, 5}},
    };
    for (const Case& c : cases) {
        test::RecordingEventSink events;
        DeltaMaking making(c.sizes, events);
        EXPECT_EQ(take_all(making), c.taken) << c.label;
        EXPECT_FALSE(making.failure()) << c.label;
    }
}

TEST(DeltaMaking, ThreadsTakingAtOnceShareTheEntriesAndCountEachFileMade) {
    std::vector<std::uint64_t> sizes(201, 1);
    sizes[0] = 0;
    test::RecordingEventSink events;
    DeltaMaking making(sizes, events);
    std::vector<std::size_t> first;
    std::vector<std::size_t> second;
    {
        auto maker = [&making](std::vector<std::size_t>& taken) {
            while (const auto entry = making.take()) {
                taken.push_back(*entry);
                making.made();
            }
        };
        std::jthread a(maker, std::ref(first));
        std::jthread b(maker, std::ref(second));
    }
    std::multiset<std::size_t> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(std::set<std::size_t>(all.begin(), all.end()).size(), 200u) << "no entry made twice";
    const auto lines = events.lines();
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front().substr(0, 17), "extracting 2/201 ");
    EXPECT_EQ(lines.back().substr(0, 19), "extracting 201/201 ");
}

TEST(DeltaMaking, TheFirstFailureEndsTheMakingAndIsTheOneKept) {
    test::RecordingEventSink events;
    DeltaMaking making({0, 5, 4, 3}, events);
    ASSERT_EQ(making.take(), std::optional<std::size_t>(1));
    EXPECT_FALSE(making.failed());
    making.fail(fail("the basis changed"));
    making.fail(fail("given up"));
    EXPECT_TRUE(making.failed());
    EXPECT_EQ(making.take(), std::nullopt) << "no entry is handed out after a failure";
    ASSERT_TRUE(making.failure());
    EXPECT_EQ(making.failure()->text, "the basis changed");
    EXPECT_TRUE(events.lines().empty());
}

}  // namespace
}  // namespace orlix::updater
