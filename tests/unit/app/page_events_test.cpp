// Listener table, event delivery to page callbacks, handle table and channel
// arguments: the page-facing logic without a web view.

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

#include "app/modules/event_listeners.hpp"
#include "app/modules/listener_event_sink.hpp"
#include "app/modules/page_channel.hpp"
#include "app/modules/resource_table.hpp"

namespace orlix::modules {
namespace {

// Stands in for the web view and keeps each call in arrival order. Only the writing side takes the
// lock: `calls` is public and read without it, so a test must join its emitting threads before
// looking.
class RecordingPages final : public PageChannel {
public:
    void call_page(PageId page, CallbackId callback, std::string message) override {
        std::lock_guard lock(m_mutex);
        calls.emplace_back(page, callback, std::move(message));
    }
    std::vector<std::tuple<PageId, CallbackId, std::string>> calls;

private:
    std::mutex m_mutex;
};

TEST(EventDelivery, ReachesEveryListenerOfEveryPageUntilUnlistened) {
    EventListeners listeners;
    RecordingPages pages;
    ListenerEventSink sink(listeners, pages);
    // Two pages listen to the same event under different callbacks, 7 on page 1 and 9 on page 2.
    // The listener for "other" is there to show that an emit does not reach listeners of a
    // different event.
    const EventId first = listeners.listen("update_progress", 1, 7);
    const EventId second = listeners.listen("update_progress", 2, 9);
    listeners.listen("other", 1, 8);

    sink.emit("update_progress", R"({"phase":"done","progress":0,"total":0,"message":""})");
    ASSERT_EQ(pages.calls.size(), 2u);
    // Each listener gets a message with its own id in it, so the text differs between listeners of
    // one event. The payload is placed in it as JSON, not as a quoted string.
    EXPECT_EQ(pages.calls[0], std::make_tuple(PageId{1}, CallbackId{7},
                                              R"({"event":"update_progress","id":)" + std::to_string(first) +
                                                  R"(,"payload":{"phase":"done","progress":0,"total":0,"message":""}})"));
    EXPECT_EQ(std::get<0>(pages.calls[1]), PageId{2});
    EXPECT_EQ(std::get<1>(pages.calls[1]), CallbackId{9});

    listeners.unlisten("update_progress", first);
    listeners.unlisten("other", second);  // wrong event name: keeps it
    // Only page 2 is left for this event, so the total goes from two calls to three and the new
    // one is at index 2.
    sink.emit("update_progress", "null");
    ASSERT_EQ(pages.calls.size(), 3u);
    EXPECT_EQ(std::get<0>(pages.calls[2]), PageId{2});

    // Dropping a page removes its listeners without their ids being named. Page 1 still listens to
    // "other", which this emit does not concern, so the count stays at three.
    listeners.drop_page(2);
    sink.emit("update_progress", "null");
    EXPECT_EQ(pages.calls.size(), 3u);
}

TEST(EventDelivery, EmitsFromTwoThreadsKeepEachThreadsOrder) {
    EventListeners listeners;
    RecordingPages pages;
    ListenerEventSink sink(listeners, pages);
    listeners.listen("update_progress", 1, 1);
    constexpr int per_thread = 2000;
    auto emit_run = [&](const char* tag) {
        // Each message carries the thread's tag and a running number, such as ["a",0] and then
        // ["a",1], so the order can be checked afterwards from the messages alone.
        for (int i = 0; i < per_thread; ++i) sink.emit("update_progress", std::string("[\"") + tag + "\"," + std::to_string(i) + "]");
    };
    std::thread a(emit_run, "a");
    std::thread b(emit_run, "b");
    a.join();
    b.join();
    // Both threads have been joined, so the list can be read without the lock. It must hold 2 *
    // 2000 = 4000 calls, none lost.
    ASSERT_EQ(pages.calls.size(), 2u * per_thread);
    int next_a = 0;
    int next_b = 0;
    for (const auto& call : pages.calls) {
        const Json message = Json::parse(std::get<2>(call));
        // The two threads may interleave in any way, so each has its own counter. The reference
        // picks the counter of the sending thread, and that thread's numbers must come out as 0,
        // 1, 2 and so on without a gap.
        int& next = message["payload"][0] == "a" ? next_a : next_b;
        EXPECT_EQ(message["payload"][1].get<int>(), next);
        ++next;
    }
}

TEST(EventNames, AllowOnlyTheSafeCharacters) {
    EXPECT_TRUE(is_valid_event_name("update_progress"));
    EXPECT_TRUE(is_valid_event_name("a-b/c:d_9"));
    EXPECT_FALSE(is_valid_event_name(""));
    EXPECT_FALSE(is_valid_event_name("a b"));
    EXPECT_FALSE(is_valid_event_name("x\");alert(1);//"));
}

// Two unrelated resource types, so that an id of one can be asked for as the other.
struct Blob final : Resource {
    int value = 0;
};
struct Other final : Resource {};

TEST(ResourceTable, HandsOutFreshIdsAndChecksTypes) {
    ResourceTable table;
    auto blob = std::make_shared<Blob>();
    blob->value = 42;
    const ResourceId a = table.add(blob);
    const ResourceId b = table.add(std::make_shared<Other>());
    EXPECT_NE(a, b);

    auto found = table.get<Blob>(a);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ((*found)->value, 42);
    // The id exists but holds an Other. The failure reads the same as for an id that was closed,
    // so a caller cannot tell the two apart by the text.
    auto wrong_type = table.get<Blob>(b);
    ASSERT_FALSE(wrong_type.ok());
    EXPECT_EQ(wrong_type.error(), "resource id " + std::to_string(b) + " is invalid");

    EXPECT_TRUE(table.close(a).ok());
    const Status again = table.close(a);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "resource id " + std::to_string(a) + " is invalid");
    EXPECT_FALSE(table.get<Blob>(a).ok());
    // A closed id is not handed out again.
    EXPECT_NE(table.add(std::make_shared<Other>()), a);
}

struct IdCase {
    const char* args;
    const char* expected;  // number or failure text
};

class ResourceIdArgument : public ::testing::TestWithParam<IdCase> {};

TEST_P(ResourceIdArgument, ReadsAnUnsigned32BitNumber) {
    const Json args = Json::parse(GetParam().args);
    const CommandArgs reader("close", args);
    auto rid = resource_id_arg(reader, "rid");
    // The number or the failure text is turned into one string, so a single expected column serves
    // both outcomes.
    EXPECT_EQ(rid.ok() ? std::to_string(*rid) : rid.error(), GetParam().expected);
}

// The largest value accepted is 4294967295, which is 2^32 - 1, and one more is refused. Integers
// out of range are reported as an invalid value, while a string or a fraction is an invalid type.
// The command name given to the reader appears in each failure.
INSTANTIATE_TEST_SUITE_P(
    Table, ResourceIdArgument,
    ::testing::Values(IdCase{R"({"rid":3})", "3"}, IdCase{R"({"rid":4294967295})", "4294967295"},
                      IdCase{R"({})", "invalid args `rid` for command `close`: command close missing required key rid"},
                      IdCase{R"({"rid":"3"})", "invalid args `rid` for command `close`: invalid type: string \"3\", expected u32"},
                      IdCase{R"({"rid":-1})", "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32"},
                      IdCase{R"({"rid":4294967296})",
                             "invalid args `rid` for command `close`: invalid value: integer `4294967296`, expected u32"},
                      IdCase{R"({"rid":1.5})",
                             "invalid args `rid` for command `close`: invalid type: floating point `1.5`, expected u32"}));

TEST(ChannelArgument, NamesThePageCallback) {
    RecordingPages pages;
    const Json good = Json::parse(R"({"onEvent":"__CHANNEL__:12"})");
    // The argument supplies only the callback, the 12 after the prefix. The page, 5, comes from
    // the caller, so the text cannot choose another page.
    auto channel = channel_arg(CommandArgs("download", good), "onEvent", pages, 5);
    ASSERT_TRUE(channel.ok()) << channel.error();
    channel->send(Json{{"event", "Finished"}});
    ASSERT_EQ(pages.calls.size(), 1u);
    EXPECT_EQ(pages.calls[0], std::make_tuple(PageId{5}, CallbackId{12}, std::string(R"({"event":"Finished"})")));

    // Refused in turn: no digits after the prefix, a character after the digits, no prefix, and a
    // number in place of a string.
    for (const char* bad : {R"({"onEvent":"__CHANNEL__:"})", R"({"onEvent":"__CHANNEL__:1x"})", R"({"onEvent":"12"})",
                            R"({"onEvent":12})"}) {
        const Json args = Json::parse(bad);
        auto refused = channel_arg(CommandArgs("download", args), "onEvent", pages, 5);
        ASSERT_FALSE(refused.ok()) << bad;
        // rfind with position 0 can match only at the start, so this checks the prefix and leaves
        // the reason after it open.
        EXPECT_EQ(refused.error().rfind("invalid args `onEvent` for command `download`: ", 0), 0u) << refused.error();
    }
}

}  // namespace
}  // namespace orlix::modules
