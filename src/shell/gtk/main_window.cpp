#include "shell/gtk/main_window.hpp"

#include "base/identity.hpp"
#include "self_update/semver.hpp"
#include "shell/gtk/browser_features.hpp"
#include "shell/gtk/gobject_handle.hpp"
#include "shell/gtk/page_watch.hpp"
#include "shell/gtk/window_icon.hpp"
#include "shell/navigation.hpp"
#include "shell/window_background.hpp"
#include "shell/window_icons.hpp"

namespace orlix::shell::gtk {
namespace {

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// WebDriver's sessions use the existing web view rather than a new one.
WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(identity::product_name).c_str());
    if (auto version = self_update::parse_semantic_version(identity::version)) {
        webkit_application_info_set_version(info, static_cast<guint64>(version->major), static_cast<guint64>(version->minor),
                                            static_cast<guint64>(version->patch));
    }
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), view);
}

void close_window(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// Until the page draws, the window and the view show the page's background
// rather than white.
void paint_page_background(GtkWidget* window, WebKitWebView* view) {
    const GdkRGBA colour{page_background.red / 255.0, page_background.green / 255.0, page_background.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &colour);
    GtkCssProvider* css = gtk_css_provider_new();
    GCharHandle rule(g_strdup_printf("window { background-color: #%02x%02x%02x; }", page_background.red, page_background.green,
                                     page_background.blue));
    gtk_css_provider_load_from_data(css, rule.get(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// The window manager learns that the window has one size: the same least and
// greatest size, and no resize or maximize among its functions (the Motif
// hints, which window managers show as a disabled or absent button).
void keep_fixed_size(GtkWindow* window, const WindowConfig& config) {
    if (config.resizable == Resizable::Yes) return;
    GdkGeometry hints{};
    hints.min_width = hints.max_width = config.width;
    hints.min_height = hints.max_height = config.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_widget_realize(GTK_WIDGET(window));
    // With GDK_FUNC_ALL the functions named beside it are the ones left out.
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window)),
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE));
}

}  // namespace

MainWindow open_main_window(WebKitWebContext* context, const WindowConfig& config, Automation automation, PageBridge& bridge,
                            const std::string& account_url, const std::vector<std::string>& page_scripts) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable == Resizable::Yes);
    gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
    // The icons are drawn at build time and checked by the host tests; a
    // window without its icon would still be no reason to refuse to start.
    static_cast<void>(set_window_icons(GTK_WINDOW(window), window_icons()));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                              "is-controlled-by-automation", automation == Automation::On, nullptr));
    g_object_unref(content);
    // The inner size is the web view's; a fixed window keeps it.
    gtk_widget_set_size_request(GTK_WIDGET(view), config.width, config.height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    paint_page_background(window, view);

    bridge.attach(view, account_url, page_scripts);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    trim_context_menus(view);
    watch_page_processes(GTK_WINDOW(window), view);
    if (automation == Automation::On) {
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
        g_signal_connect(view, "close", G_CALLBACK(close_window), window);
    }

    keep_fixed_size(GTK_WINDOW(window), config);
    webkit_web_view_load_uri(view, std::string(start_page).c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return {window, view};
}

}  // namespace orlix::shell::gtk
