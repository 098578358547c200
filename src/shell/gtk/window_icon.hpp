#pragma once
// The window's icon list, which the task bar and the window switcher show
// (on X11 as the window's _NET_WM_ICON). Main thread only.

#include <gtk/gtk.h>

#include <span>

#include "base/result.hpp"
#include "shell/window_icons.hpp"

namespace orlix::shell::gtk {

// Decodes every image and gives them to the window as its icon list. Fails,
// leaving the window's icon as it was, with "no window icon to set" for an
// empty list, "window icon <N>x<N>: <decoder's message>" for an image that
// does not decode, and "window icon <N>x<N>: the picture is <W>x<H>" for one
// of another size.
Status set_window_icons(GtkWindow* window, std::span<const IconImage> images);

}  // namespace orlix::shell::gtk
