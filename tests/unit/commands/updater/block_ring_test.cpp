// The ring between the two stages of extraction: order, bounded blocks, and a
// decoding side that is let go when the writing side gives up.

#include "commands/updater/block_ring.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace orlix::updater {
namespace {

TEST(BlockRing, BlocksArriveInTheOrderTheyWereFilled) {
    BlockRing ring(2, 16, 4);
    std::thread filler([&ring] {
        for (std::uint8_t n = 0; n < 50; ++n) {
            Block* block = ring.take_empty();
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(block->bytes.empty() && block->markers.empty() && !block->failure && !block->last)
                << "a block comes back emptied";
            block->bytes.push_back(n);
            block->last = n == 49;
            ring.pass_full(block);
        }
    });
    std::set<const Block*> seen;
    for (std::uint8_t n = 0;; ++n) {
        Block* block = ring.take_full();
        seen.insert(block);
        EXPECT_EQ(block->bytes.at(0), n);
        EXPECT_EQ(block->bytes.capacity(), 16u) << "the data never grows past the block";
        const bool last = block->last;
        ring.give_back(block);
        if (last) break;
    }
    filler.join();
    EXPECT_EQ(seen.size(), 2u) << "two blocks, used in turn";
}

TEST(BlockRing, StoppingLetsAWaitingFillerGo) {
    BlockRing ring(1, 16, 4);
    Block* only = ring.take_empty();
    ASSERT_NE(only, nullptr);
    auto waiting = std::async(std::launch::async, [&ring] { return ring.take_empty(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "no block free yet";
    ring.stop();
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_EQ(ring.take_empty(), nullptr) << "and every later ask";
}

}  // namespace
}  // namespace orlix::updater
