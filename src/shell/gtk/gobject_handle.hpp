#pragma once
// RAII owners for the GLib objects the host keeps.

#include <glib-object.h>

#include "base/handle.hpp"

namespace orlix::shell::gtk {

template <class T>
using GObjectHandle = Handle<T, &g_object_unref>;
using GErrorHandle = Handle<GError, &g_error_free>;
using GCharHandle = Handle<gchar, &g_free>;

}  // namespace orlix::shell::gtk
