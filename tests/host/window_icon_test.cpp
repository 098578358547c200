// The launcher's window icon on a real window (under Xvfb): window `main`
// carries the embedded icon at every size, the X server holds the pictures
// for the task bar and the window switcher (_NET_WM_ICON), they show the ring
// on the dark tile, and images that do not decode leave the icon as it was.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main_window_fixture.hpp"
#include "shell/gtk/window_icon.hpp"
#include "shell/window_icons.hpp"

namespace orlix::shell::gtk {
namespace {

const std::set<int> expected_sizes{16, 24, 32, 48, 64, 128, 256};

// Colours as _NET_WM_ICON holds them: 0xAARRGGBB.
constexpr std::uint32_t ring = 0xFFF58C2A;
constexpr std::uint32_t tile = 0xFF181E2A;

std::set<int> sizes_on(GtkWindow* window) {
    std::set<int> sizes;
    GList* icons = gtk_window_get_icon_list(window);
    for (GList* item = icons; item; item = item->next) {
        auto* pixbuf = GDK_PIXBUF(item->data);
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
        sizes.insert(gdk_pixbuf_get_width(pixbuf));
    }
    g_list_free(icons);
    return sizes;
}

struct XIcon {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;  // rows from the top, ARGB

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The window's _NET_WM_ICON as the X server holds it, by width: what a task
// bar reads. Empty when the window has none.
std::map<int, XIcon> icons_on_x_server(GtkWidget* window) {
    std::map<int, XIcon> found;
    GdkAtom type{};
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(gtk_widget_get_window(window), gdk_atom_intern_static_string("_NET_WM_ICON"),
                          gdk_atom_intern_static_string("CARDINAL"), 0, G_MAXLONG, FALSE, &type, &format, &length, &data)) {
        return found;
    }
    const GCharHandle owned(reinterpret_cast<gchar*>(data));
    EXPECT_EQ(format, 32);
    // Xlib hands out 32-bit items as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    const std::size_t count = static_cast<std::size_t>(length) / sizeof(unsigned long);
    for (std::size_t i = 0; i + 2 <= count;) {
        XIcon icon{static_cast<int>(items[i]), static_cast<int>(items[i + 1]), {}};
        i += 2;
        const std::size_t area = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
        if (i + area > count) {
            ADD_FAILURE() << "_NET_WM_ICON ends inside the " << icon.width << "x" << icon.height << " picture";
            break;
        }
        for (std::size_t p = 0; p < area; ++p) icon.pixels.push_back(static_cast<std::uint32_t>(items[i + p]));
        i += area;
        found[icon.width] = std::move(icon);
    }
    return found;
}

using WindowIcon = MainWindowTest;

TEST_F(WindowIcon, TheMainWindowCarriesTheIconAtEverySize) {
    EXPECT_EQ(sizes_on(GTK_WINDOW(window.window)), expected_sizes);
}

TEST_F(WindowIcon, TheXServerHoldsEverySizeOfTheRingOnTheTile) {
    ASSERT_TRUE(gtk_widget_get_realized(window.window));
    const auto icons = icons_on_x_server(window.window);
    std::set<int> sizes;
    for (const auto& [width, icon] : icons) {
        EXPECT_EQ(icon.height, width);
        sizes.insert(width);
    }
    ASSERT_EQ(sizes, expected_sizes);
    // The artwork of the Windows icon: a ring whose middle and corners show the tile.
    for (const auto& [size, icon] : icons) {
        SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size));
        const int middle = size / 2;
        EXPECT_EQ(icon.at(middle, middle), tile);
        EXPECT_EQ(icon.at(0, 0), tile);
        EXPECT_EQ(icon.at(size - 1, size - 1), tile);
        const int on_ring = middle + size * 32 / 100;  // halfway between the ring's radii, 0.24 and 0.40
        EXPECT_EQ(icon.at(on_ring, middle), ring);
        EXPECT_EQ(icon.at(middle, on_ring), ring);
    }
}

std::vector<unsigned char> bytes_of(std::span<const unsigned char> data) { return {data.begin(), data.end()}; }

TEST_F(WindowIcon, ImagesThatCannotBeShownLeaveTheIconAsItWas) {
    const auto embedded = window_icons();
    ASSERT_FALSE(embedded.empty());
    const IconImage smallest = embedded.front();
    ASSERT_EQ(smallest.size, 16);
    const std::vector<unsigned char> png = bytes_of(smallest.png);
    // Cut inside the header: a PNG cut later still decodes, as the part that arrived.
    const std::vector<unsigned char> truncated(png.begin(), png.begin() + 20);
    const std::vector<unsigned char> not_a_picture{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    std::vector<unsigned char> damaged = png;
    damaged[damaged.size() / 2] ^= 0xFF;  // inside the compressed pixels: the checksum no longer matches

    struct Case {
        const char* name;
        std::vector<IconImage> images;
        std::string failure_starts_with;
    };
    const std::vector<Case> cases{
        {"empty list", {}, "no window icon to set"},
        {"not a picture", {{16, not_a_picture}}, "window icon 16x16: "},
        {"truncated", {{16, truncated}}, "window icon 16x16: "},
        {"damaged", {{16, damaged}}, "window icon 16x16: "},
        {"another size than stated", {{24, png}}, "window icon 24x24: the picture is 16x16"},
        {"a good one before a bad one", {{16, png}, {24, truncated}}, "window icon 24x24: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status set = set_window_icons(GTK_WINDOW(window.window), c.images);
        ASSERT_FALSE(set.ok());
        EXPECT_EQ(set.error().rfind(c.failure_starts_with, 0), 0u) << set.error();
        EXPECT_GT(set.error().size(), std::string("window icon 16x16: ").size()) << set.error();
        EXPECT_EQ(sizes_on(GTK_WINDOW(window.window)), expected_sizes);
    }
}

TEST_F(WindowIcon, ANewListReplacesTheOldOne) {
    const IconImage smallest = window_icons().front();
    ASSERT_TRUE(set_window_icons(GTK_WINDOW(window.window), std::span(&smallest, 1)).ok());
    EXPECT_EQ(sizes_on(GTK_WINDOW(window.window)), std::set<int>{16});
    ASSERT_TRUE(spin_until([&] { return icons_on_x_server(window.window).size() == 1; }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace orlix::shell::gtk
