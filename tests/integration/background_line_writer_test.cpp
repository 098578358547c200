// orlix-invoke's event lines: a reader that does not read must not hold up
// the one who queues them, and nothing is lost or reordered once it reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tools/invoke/background_line_writer.hpp"

namespace orlix::invoke {
namespace {

TEST(BackgroundLineWriter, QueuingNeverWaitsForAReaderAndDrainWritesAllInOrder) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* out = fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);

    std::string expected;
    {
        BackgroundLineWriter writer(out);
        // Far more than a pipe holds: with a write on the queuing thread this
        // loop would block for good, since nobody reads yet.
        for (int i = 0; i < 40000; ++i) {
            std::string line = "{\"event\":\"update_progress\",\"payload\":{\"n\":" + std::to_string(i) + "}}\n";
            expected += line;
            writer.queue(std::move(line));
        }

        std::string received;
        std::thread reader([&] {
            char buffer[65536];
            for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
        });
        writer.drain();
        std::fclose(out);  // the writer is idle after drain; the reader sees the end
        reader.join();
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
    }
    close(fds[0]);
}

}  // namespace
}  // namespace orlix::invoke
