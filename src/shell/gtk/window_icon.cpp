/*
 * Decodes the embedded images one by one, checks each against its declared size, and passes them
 * to GTK as one list. Decoding finishes before the window is touched, so an image that fails
 * leaves nothing half set.
 */
#include "shell/gtk/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "shell/gtk/gobject_handle.hpp"

namespace orlix::shell::gtk {
namespace {

using Pixbuf = GObjectHandle<GdkPixbuf>;

std::string dimensions(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

Result<Pixbuf> decode(const IconImage& image) {
    const std::string name = "window icon " + dimensions(image.size, image.size);
    // The stream reads the embedded bytes in place; they outlive it.
    GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_data(image.png.data(),
                                                                           static_cast<gssize>(image.png.size()), nullptr));
    GError* error = nullptr;
    Pixbuf pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, &error));
    if (!pixbuf) {
        GErrorHandle owned(error);
        return fail(name + ": " + (owned ? owned->message : "no picture"));
    }
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    // Both sides must match the declared size: an image declared as 32 that decodes to 32x31 fails
    // with "window icon 32x32: the picture is 32x31".
    if (width != image.size || height != image.size) return fail(name + ": the picture is " + dimensions(width, height));
    return pixbuf;
}

}  // namespace

Status set_window_icons(GtkWindow* window, std::span<const IconImage> images) {
    if (images.empty()) return fail("no window icon to set");
    // Owns the pictures while the GList below merely borrows their pointers, so it must outlive
    // the call that sets the icons.
    std::vector<Pixbuf> pixbufs;
    for (const IconImage& image : images) {
        auto decoded = decode(image);
        if (!decoded) return decoded.failure();
        pixbufs.push_back(std::move(*decoded));
    }
    GList* items = nullptr;
    // Prepending avoids a walk to the tail for each item, and going backwards keeps the order: 48,
    // 32, 16 prepended in turn give 16, 32, 48.
    for (auto it = pixbufs.rbegin(); it != pixbufs.rend(); ++it) items = g_list_prepend(items, it->get());
    // The window takes its own references to the pictures; the list stays ours.
    const Handle<GList, &g_list_free> list(items);
    gtk_window_set_icon_list(window, list.get());
    return Ok{};
}

}  // namespace orlix::shell::gtk
