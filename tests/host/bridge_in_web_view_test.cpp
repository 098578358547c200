// The page bridge in a real web view (under Xvfb): a burst of events from a
// worker thread reaches the page's listener in order, none lost, and a call's
// reply arrives after the events emitted before it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/plugins/listener_event_sink.hpp"
#include "shell/gtk/gobject_handle.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/gtk/system_host.hpp"
#include "shell/page_scripts.hpp"

namespace orlix::shell::gtk {
namespace {

bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `script` in the page and answers its value as a string.
std::string evaluate(WebKitWebView* view, const std::string& script) {
    struct Outcome {
        bool done = false;
        std::string text;
    } outcome;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                GCharHandle text(jsc_value_to_string(value));
                out->text = text.get();
                g_object_unref(value);
            } else {
                GErrorHandle owned(error);
                out->text = std::string("error: ") + owned->message;
            }
            out->done = true;
        },
        &outcome);
    spin_until([&] { return outcome.done; });
    return outcome.text;
}

class BridgeInWebView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under Xvfb)";
        auto made = create_web_context(config, assets, Automation::Off);
        ASSERT_TRUE(made.ok()) << made.error();
        context = std::move(*made);
        bridge.connect_app(app, listeners);
        window = open_main_window(context.get(), config.window, Automation::Off, bridge, config.settings.account_url,
                                  {std::string(link_opening_script()), std::string(opener_script())});
        // The initial empty document is "complete" too: wait for the page's own script.
        ASSERT_TRUE(spin_until([&] {
            return evaluate(window.view, "String(document.getElementById('version') && document.getElementById('version').textContent)") ==
                   "Launcher 0.1.9";
        }));
    }

    void TearDown() override {
        if (window.window) {
            g_signal_handlers_disconnect_by_func(window.window, reinterpret_cast<gpointer>(&gtk_main_quit), nullptr);
            gtk_widget_destroy(window.window);
        }
    }

    AppConfig config = default_app_config([](const char*) -> std::optional<std::string> { return std::nullopt; });
    AssetTable assets{embedded_assets()};
    GObjectHandle<WebKitWebContext> context;
    PageBridge bridge;
    SystemHost host;
    plugins::EventListeners listeners;
    plugins::ListenerEventSink events{listeners, bridge};
    App app{config.settings, AppParts{events, listeners, host, bridge}};
    MainWindow window{nullptr, nullptr};
};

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
