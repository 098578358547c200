/*
 * Asks the desktop to open links, show files and start the launcher again, turning GLib errors
 * into failed results. Showing a file tries the session bus first and falls back to opening the
 * containing directory through the same call that opens links. The calls share no state, and the
 * bus call blocks its thread.
 */
#include "shell/system_host.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "platform/own_process.hpp"
#include "shell/gtk/gobject_handle.hpp"

namespace orlix::shell {
namespace {

using gtk::GCharHandle;
using gtk::GErrorHandle;
using gtk::GObjectHandle;

// Takes ownership of the error, which the handle frees on return, so callers must not free or
// reuse it. A null error still yields a failure.
Failure from_gerror(GError* raw) {
    GErrorHandle error(raw);
    return fail(error ? error->message : "unknown error");
}

// The desktop's file manager service shows and selects the item.
Status show_in_file_manager(const std::string& uri) {
    GError* error = nullptr;
    GObjectHandle<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return from_gerror(error);
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Blocks for at most 5000 ms. The format's "^as" part builds a string array from the
    // null-terminated `uris`, and the reply is the caller's to unref.
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) return from_gerror(error);
    g_variant_unref(reply);
    return Ok{};
}

}  // namespace

Status SystemHost::open_uri(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return from_gerror(error);
    return Ok{};
}

Status SystemHost::reveal_item(const std::string& path) {
    // Checked first because the fallback would otherwise open the parent directory for an item
    // that isn't there.
    if (!g_path_is_absolute(path.c_str()) || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        return fail(os_error_text_from_errno(ENOENT));
    }
    GObjectHandle<GFile> file(g_file_new_for_path(path.c_str()));
    GCharHandle uri(g_file_get_uri(file.get()));
    if (show_in_file_manager(uri.get())) return Ok{};
    // Without that service, open the containing directory instead.
    GObjectHandle<GFile> parent(g_file_get_parent(file.get()));
    GCharHandle parent_uri(g_file_get_uri(parent ? parent.get() : file.get()));
    return open_uri(parent_uri.get());
}

Status SystemHost::restart() {
    // Not /proc/self/exe as read: after an update has replaced the file, it
    // names the old, deleted one.
    const auto executable = platform::current_executable_path();
    if (!executable) return executable.failure();
    std::string program = executable->string();
    // Only the program name is passed on: the new process gets none of this one's arguments, but
    // inherits its environment and working directory.
    gchar* argv[] = {program.data(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) return from_gerror(error);
    // Reached only once the spawn has succeeded; after a failure this process keeps running and
    // the caller gets the error.
    _exit(0);
}

}  // namespace orlix::shell
