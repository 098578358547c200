#pragma once
// Window `main` as the launcher opens it, with the test page, in a real web
// view (under Xvfb); and the two helpers that wait on it from a test.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/modules/listener_event_sink.hpp"
#include "shell/gtk/gobject_handle.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/page_scripts.hpp"
#include "shell/system_host.hpp"

namespace orlix::shell::gtk {

// Runs the main loop until `done` holds; false when `limit` passed first.
inline bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `script` in the page and answers its value as a string.
inline std::string evaluate(WebKitWebView* view, const std::string& script) {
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

class MainWindowTest : public ::testing::Test {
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
    modules::EventListeners listeners;
    modules::ListenerEventSink events{listeners, bridge};
    App app{config.settings, AppParts{events, listeners, host, bridge}};
    MainWindow window{nullptr, nullptr};
};

}  // namespace orlix::shell::gtk
