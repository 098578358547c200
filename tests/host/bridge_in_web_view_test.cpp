// The page bridge in a real web view (under Xvfb): a burst of events from a
// worker thread reaches the page's listener in order, none lost, and a call's
// reply arrives after the events emitted before it.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "main_window_fixture.hpp"

namespace orlix::shell::gtk {
namespace {

using BridgeInWebView = MainWindowTest;

TEST_F(BridgeInWebView, TenThousandEventsFromAWorkerArriveInOrder) {
    constexpr int count = 10000;
    evaluate(window.view, R"JS(
        window.seen = [];
        window.handler = window.__ORLIX__.transformCallback((m) => window.seen.push(m.payload.progress));
        window.__ORLIX__.invoke('plugin:event|listen', {event: 'update_progress', target: {kind: 'Any'}, handler: window.handler})
          .then((id) => { window.listening = id; }, (e) => { window.listening = 'err:' + e; });
        'ok';
    )JS");
    ASSERT_TRUE(spin_until([&] { return listeners.listeners_of("update_progress").size() == 1; }))
        << evaluate(window.view, "String(window.listening)");

    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            events.emit("update_progress", R"({"phase":"downloading","progress":)" + std::to_string(i) +
                                               R"(,"total":10000,"message":""})");
        }
    });
    worker.join();

    ASSERT_TRUE(spin_until([&] { return evaluate(window.view, "String(window.seen.length)") == std::to_string(count); }))
        << evaluate(window.view, "String(window.seen.length)");
    EXPECT_EQ(evaluate(window.view, "String(window.seen.every((v, i) => v === i))"), "true");
}

TEST_F(BridgeInWebView, AReplyFollowsTheEventsEmittedBeforeIt) {
    evaluate(window.view, R"JS(
        window.order = [];
        const handler = window.__ORLIX__.transformCallback((m) => window.order.push('event ' + m.payload.progress));
        window.__ORLIX__.invoke('plugin:event|listen', {event: 'update_progress', target: {kind: 'Any'}, handler})
          .then(() => window.__ORLIX__.invoke('plugin:event|emit',
                        {event: 'update_progress', payload: {phase: 'done', progress: 1, total: 1, message: ''}}))
          .then(() => window.order.push('reply'));
        'ok';
    )JS");
    ASSERT_TRUE(spin_until([&] { return evaluate(window.view, "String(window.order.length)") == "2"; }));
    EXPECT_EQ(evaluate(window.view, "window.order.join(',')"), "event 1,reply");
}

}  // namespace
}  // namespace orlix::shell::gtk
