#pragma once
// What WebKitGTK itself offers as a browser is turned off in the view: its
// context menu keeps only the editing entries (shell/context_menu.hpp), so
// Back, Forward, Stop and Reload are gone. (WebKitGTK binds no reload or
// history keys of its own; the page's keys stay the page's.) Main thread.

#include <webkit2/webkit2.h>

namespace orlix::shell::gtk {

void trim_context_menus(WebKitWebView* view);

}  // namespace orlix::shell::gtk
