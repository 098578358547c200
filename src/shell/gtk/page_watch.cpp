#include "shell/gtk/page_watch.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/page_recovery.hpp"

namespace orlix::shell::gtk {
namespace {

struct Watch {
    GtkWindow* window;
    PageRecovery recovery;
};

bool message_boxes_switched_off() {
    const char* value = std::getenv("ORLIX_TEST_NO_MESSAGE_BOX");
    return value && std::string_view(value) == "1";
}

[[noreturn]] void give_up(GtkWindow* window) {
    std::fprintf(stderr, "%s\n", page_stopped_text);
    std::fflush(stderr);
    if (!message_boxes_switched_off()) {
        GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                                   page_stopped_text);
        gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(window));
        gtk_dialog_run(GTK_DIALOG(dialog));
    }
    std::fflush(stdout);
    // As a closed window: running commands are abandoned where they stand.
    _exit(1);
}

void recover(Watch& watch, WebKitWebView* view, PageFailure failure) {
    switch (watch.recovery.decide(failure, PageRecovery::Clock::now())) {
        case Recovery::Nothing:
            return;
        case Recovery::Reload:
            // A web process that hangs is ended first, so the page loads in a
            // new one; its end comes back as terminated by the API.
            if (failure == PageFailure::RendererUnresponsive) webkit_web_view_terminate_web_process(view);
            webkit_web_view_reload(view);
            return;
        case Recovery::MakeAgain:  // WebKitGTK has no browser process of its own
        case Recovery::GiveUp:
            give_up(watch.window);
    }
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    // Ended by this host itself, which reloads on its own.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    recover(*static_cast<Watch*>(data), view, PageFailure::RendererExited);
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    if (webkit_web_view_get_is_web_process_responsive(view)) return;
    recover(*static_cast<Watch*>(data), view, PageFailure::RendererUnresponsive);
}

}  // namespace

void watch_page_processes(GtkWindow* window, WebKitWebView* view) {
    auto* watch = new Watch{window, {}};
    g_object_set_data_full(G_OBJECT(view), "orlix-page-watch", watch, [](gpointer data) { delete static_cast<Watch*>(data); });
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), watch);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), watch);
}

}  // namespace orlix::shell::gtk
