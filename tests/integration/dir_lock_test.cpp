// One update run per directory: the advisory lock on the staging directory's lock file.

#include "platform/dir_lock.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Checks that a lock file has one holder at a time, with all attempts made from one process.
// try_acquire has three outcomes: an error with the system's text, success without a value when
// another holds the lock, or success with the lock. A lock lasts until release, survives a move,
// and belongs to the file now at the path.
TEST(DirLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    const auto file = dir / "update.lock";
    auto first = DirLock::try_acquire(file);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());

    auto second = DirLock::try_acquire(file);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value());

    (*first)->release();
    auto third = DirLock::try_acquire(file);
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_TRUE(third->has_value());
}

TEST(DirLock, MovedLockStaysHeld) {
    TempDir dir;
    std::optional<DirLock> kept;
    {
        auto lock = DirLock::try_acquire(dir / "update.lock");
        ASSERT_TRUE(lock.ok() && lock->has_value());
        // The moved-from lock is destroyed at the end of this block, and that must not let go of
        // what kept now holds.
        kept = std::move(**lock);
    }
    auto again = DirLock::try_acquire(dir / "update.lock");
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value());
}

TEST(DirLock, ALockFileDeletedByAFinishingRunIsNotReused) {
    TempDir dir;
    const auto staging = dir / ".patch_tmp";
    fs::create_directories(staging);
    auto finishing = DirLock::try_acquire(staging / "update.lock");
    ASSERT_TRUE(finishing.ok() && finishing->has_value());
    fs::remove_all(staging);  // the finish deletes the directory while it holds the lock

    fs::create_directories(staging);
    // finishing still holds its lock, but on the deleted file; the same path now names a new one.
    auto next = DirLock::try_acquire(staging / "update.lock");
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(next->has_value()) << "a new run locks the new file";
    // Refusal here proves that next locked the file now at the path.
    auto concurrent = DirLock::try_acquire(staging / "update.lock");
    ASSERT_TRUE(concurrent.ok());
    EXPECT_FALSE(concurrent->has_value());
}

TEST(DirLock, MissingDirectoryFailsWithTheSystemText) {
    TempDir dir;
    auto lock = DirLock::try_acquire(dir / "absent" / "update.lock");
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orlix::platform
