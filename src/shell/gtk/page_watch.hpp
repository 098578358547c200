#pragma once
// Keeps the page up when its web process fails (shell/page_recovery.hpp): a
// crashed web process, or one no longer answering, is replaced by reloading
// the page; a second failure within ten seconds writes the player's text to
// stderr, shows it in a message dialog and ends the process with status 1.
// Tests switch the dialog off with ORLIX_TEST_NO_MESSAGE_BOX=1. Main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orlix::shell::gtk {

// Watches `view` for as long as it lives.
void watch_page_processes(GtkWindow* window, WebKitWebView* view);

}  // namespace orlix::shell::gtk
