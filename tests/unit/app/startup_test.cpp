/*
 * Checks that the application configuration is built on a separate thread with a large stack, and
 * that the outcome reaches the caller as a Result. The tests cover a good build, a build that
 * fails and a thread that cannot be created.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace orlix {
namespace {

// Reports each variable as unset, so the defaults do not depend on the machine running the tests.
const EnvironmentLookup no_environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };

TEST(Startup, BuildsTheConfigurationOnItsOwnThread) {
    std::thread::id builder;
    auto built = build_on_startup_thread([&]() -> Result<AppConfig> {
        builder = std::this_thread::get_id();
        // Deep enough to need more than a small default stack.
        volatile char deep[4 * 1024 * 1024];
        deep[sizeof deep - 1] = 1;
        return default_app_config(no_environment);
    });
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_NE(builder, std::this_thread::get_id());
    EXPECT_EQ(built->window.label, "main");
    EXPECT_EQ(built->window.title, "Orlix");
    EXPECT_EQ(built->window.width, 900);
    EXPECT_EQ(built->window.height, 560);
    EXPECT_EQ(built->window.resizable, Resizable::No);
}

TEST(Startup, ReportsABuildFailureWithTheFixedText) {
    auto built = build_on_startup_thread([]() -> Result<AppConfig> { return fail("asset table empty"); });
    ASSERT_FALSE(built.ok());
    // The builder's own reason is replaced, so "asset table empty" does not show here.
    EXPECT_EQ(built.error(), "failed to build the application configuration");
}

TEST(Startup, ReportsAThreadThatCannotBeMade) {
    bool ran = false;
    auto built = build_on_startup_thread(
        [&]() -> Result<AppConfig> {
            ran = true;
            return default_app_config(no_environment);
        },
        std::numeric_limits<std::size_t>::max() / 2);
    // No system can provide a stack of half the address range, so thread creation fails. The
    // builder must not run on the calling thread instead, and the text says 8MiB whatever size was
    // asked for.
    ASSERT_FALSE(built.ok());
    EXPECT_FALSE(ran);
    EXPECT_EQ(built.error().rfind("unable to create thread with 8MiB stack: ", 0), 0u) << built.error();
    EXPECT_NE(built.error().find("(os error "), std::string::npos) << built.error();
}

}  // namespace
}  // namespace orlix
