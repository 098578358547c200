// The installation directory's lock (LockFileEx) under Wine: one holder at a
// time, free again once released.

#include <gtest/gtest.h>

#include "platform/dir_lock.hpp"
#include "windows_test_support.hpp"

namespace orlix::platform {
namespace {

// Locks taken with LockFileEx belong to the handle, not the process, so two attempts in one
// process conflict just as two launchers would.
TEST(WindowsDirLock, OneHolderAtATime) {
    wintest::ScratchDir dir(L"lock");
    const auto file = dir.path() / L".update.lock";
    auto first = DirLock::try_acquire(file);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());

    // A held lock is not an error: the call returns at once, ok() but empty.
    auto second = DirLock::try_acquire(file);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value()) << "a second handle must not get the lock";

    (*first)->release();
    // The first lock object still exists here, so it is release() that frees the lock, not its
    // destructor.
    auto third = DirLock::try_acquire(file);
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_TRUE(third->has_value()) << "free again after release";
}

TEST(WindowsDirLock, MissingDirectoryIsAFailure) {
    wintest::ScratchDir dir(L"lock-missing");
    // The lock file is created when missing, but its directory is not: that gives 3
    // (ERROR_PATH_NOT_FOUND), a failure and not a busy lock.
    const auto result = DirLock::try_acquire(dir.path() / L"no-such-dir" / L".update.lock");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("(os error 3)"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace orlix::platform
