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

TEST_F(BridgeInWebView, ClosingTheWindowDuringADownloadTouchesNoDestroyedView) {
    // The page listens for progress, as the home screen does while it downloads.
    evaluate(window.view, R"JS(
        const handler = window.__ORLIX__.transformCallback(() => {});
        window.__ORLIX__.invoke('plugin:event|listen', {event: 'update_progress', target: {kind: 'Any'}, handler});
        'ok';
    )JS");
    ASSERT_TRUE(spin_until([&] { return listeners.listeners_of("update_progress").size() == 1; }));

    // The player closes the window; the download goes on sending events, and
    // a page message and a reply task are still on their way.
    const GLogLevelFlags fatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
    g_signal_handlers_disconnect_by_func(window.window, reinterpret_cast<gpointer>(&gtk_main_quit), nullptr);
    gtk_widget_destroy(window.window);
    window = MainWindow{nullptr, nullptr};
    EXPECT_TRUE(listeners.listeners_of("update_progress").empty()) << "the closed page's listener is gone with it";

    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            events.emit("update_progress", R"({"phase":"downloading","progress":)" + std::to_string(i) +
                                               R"(,"total":1000,"message":""})");
            bridge.call_page(1, 7, R"({"event":"Progress","data":{"chunkLength":1}})");
        }
    });
    worker.join();
    bool drained = false;
    bridge.dispatch([&] { drained = true; });
    EXPECT_TRUE(spin_until([&] { return drained; }, std::chrono::seconds(10)));
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    g_log_set_always_fatal(fatal);
}

}  // namespace
}  // namespace orlix::shell::gtk
