// An exception that escapes a command body becomes its failure text.

#include "app/command_guard.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/modules/module_router.hpp"
#include "platform/platform.hpp"
#include "support/recording_event_sink.hpp"

namespace orlix {
namespace {

// Each body goes through run_guarded() directly, without a router, and its result or exact failure
// text is compared.
TEST(CommandGuard, ThrownExceptionsBecomeFailureTexts) {
    struct Case {
        std::function<Result<int>()> body;
        const char* failure;  // nullptr: the body's own result
    };
    // The first two return normally and must pass through unchanged. Of the exceptions, bad_alloc
    // has a text of its own, another std::exception puts its what() behind "internal error: ", and
    // a thrown int, which has no what(), leaves the bare "internal error".
    const Case cases[] = {
        {[]() -> Result<int> { return 7; }, nullptr},
        {[]() -> Result<int> { return fail("its own text"); }, "its own text"},
        {[]() -> Result<int> { throw std::bad_alloc(); }, "out of memory"},
        {[]() -> Result<int> { throw std::length_error("vector too long"); }, "internal error: vector too long"},
        {[]() -> Result<int> { throw 42; }, "internal error"},
    };
    for (const auto& c : cases) {
        const auto result = run_guarded(c.body);
        if (!c.failure) {
            // Just one case expects success, hence the fixed 7.
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(*result, 7);
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.failure;
        EXPECT_EQ(result.error(), c.failure);
    }
}

// Fills both the host and the page channel places of the router's context. Its requests fail with
// "none", a text that cannot be mistaken for the one the test expects.
class NoHost final : public modules::HostServices, public modules::PageChannel {
public:
    Status open_uri(const std::string&) override { return fail("none"); }
    Status reveal_item(const std::string&) override { return fail("none"); }
    Status restart() override { return fail("none"); }
    void call_page(modules::PageId, modules::CallbackId, std::string) override {}
};

TEST(CommandGuard, AModuleCommandThatRunsOutOfMemoryAnswersWithAFailure) {
    Settings settings;
    test::RecordingEventSink events;
    platform::SystemPlatform platform;
    Runtime runtime;
    modules::ResourceTable resources;
    modules::EventListeners listeners;
    NoHost host;
    modules::ModuleRouter router({CommandContext{settings, events, runtime, platform.get()}, resources, listeners, host, host});
    // The handler throws instead of returning a failure, so the text checked below has to come
    // from the code that calls it.
    router.registry().add("plugin:app|version", [](const modules::ModuleCall&) -> Result<Json> { throw std::bad_alloc(); });

    std::promise<Result<std::string>> answer;
    auto answered = answer.get_future();
    // True from route() does not carry the outcome; the failure arrives through the callback.
    ASSERT_TRUE(router.route("plugin:app|version", Json::object(), modules::PageId{0},
                             [&](Result<std::string> result) { answer.set_value(std::move(result)); }));
    // The bounded wait turns an answer that never comes into a failed test instead of a get() that
    // blocks forever.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto result = answered.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "out of memory");
}

}  // namespace
}  // namespace orlix
