// The start-up benchmark's peer: the least a WebKitGTK window needs to show
// the launcher's page -- the same embedded assets through the same asset
// scheme, in a 900 x 560 window -- and nothing of the launcher besides: no
// settings, no credential store, no backend, no page bridge (so the page
// finds no host and shows the sign-in screen straight away). Like the
// launcher it accepts WebDriver automation (ORLIX_AUTOMATION=1), so
// bench/startup drives both alike.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string_view>

#include "shell/assets.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/navigation.hpp"

namespace {

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), view);
}

void close_window(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const orlix::shell::AssetTable assets(orlix::shell::embedded_assets());
    WebKitWebContext* context = webkit_web_context_new();
    orlix::shell::gtk::register_asset_scheme(context, assets);
    const char* automation = std::getenv("ORLIX_AUTOMATION");
    const bool automated = automation && std::string_view(automation) == "1";
    if (automated) webkit_web_context_set_automation_allowed(context, TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 560);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                              automated, nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (automated) {
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
        g_signal_connect(view, "close", G_CALLBACK(close_window), window);
    }
    webkit_web_view_load_uri(view, std::string(orlix::shell::start_page).c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
