#pragma once
// Window `main`: the fixed-size window with the web view showing the start
// page. Navigation away from the application's origin is refused, and no
// other window is ever opened. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/startup.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/web_context.hpp"

namespace orlix::shell::gtk {

struct MainWindow {
    GtkWidget* window;
    WebKitWebView* view;
};

// Creates, shows and focuses the window and starts loading the page; closing
// it quits the main loop. With automation on, WebDriver sessions drive this
// one web view, and its `close` destroys the window.
MainWindow open_main_window(WebKitWebContext* context, const WindowConfig& config, Automation automation, PageBridge& bridge,
                            const std::string& account_url, const std::vector<std::string>& page_scripts);

}  // namespace orlix::shell::gtk
