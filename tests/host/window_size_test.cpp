// Window `main` keeps its size (under Xvfb): the X server holds hints that
// give it one size (WM_NORMAL_HINTS' least and greatest size both 900 x 560)
// and leave resizing and maximising out of its functions (_MOTIF_WM_HINTS),
// which window managers follow; and asking GTK to maximise it changes nothing.
// (A resize the program asks for itself is not refused: Xvfb has no window
// manager to hold it to the hints, and the launcher never asks for one.)

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

#include "main_window_fixture.hpp"

namespace orlix::shell::gtk {
namespace {

// A property of 32-bit items, which Xlib hands out as longs. Empty when the window has none.
std::vector<long> x_property(GtkWidget* window, const char* name) {
    GdkAtom type{};
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    const GdkAtom atom = gdk_atom_intern(name, FALSE);
    if (!gdk_property_get(gtk_widget_get_window(window), atom, GDK_NONE, 0, 64, FALSE, &type, &format, &length, &data)) return {};
    const GCharHandle owned(reinterpret_cast<gchar*>(data));
    if (format != 32) return {};
    const auto* items = reinterpret_cast<const long*>(data);
    return std::vector<long>(items, items + static_cast<std::size_t>(length) / sizeof(long));
}

// Motif's function bits: with "all" set, the bits beside it are the ones left out.
constexpr long motif_hints_functions = 1;
constexpr long motif_all = 1, motif_resize = 2, motif_minimize = 8, motif_maximize = 16, motif_close = 32;

bool motif_allows(long functions, long function) {
    const bool listed = (functions & function) != 0;
    return (functions & motif_all) != 0 ? !listed : listed;
}

void settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    spin_until([&] { return std::chrono::steady_clock::now() > until; });
}

using WindowSize = MainWindowTest;

TEST_F(WindowSize, TheXServerHoldsOneSizeAndNoMaximizeOrResize) {
    ASSERT_TRUE(gtk_widget_get_realized(window.window));
    // XSizeHints: flags, x, y, width, height, min width and height, max width and height, ...
    const std::vector<long> size_hints = x_property(window.window, "WM_NORMAL_HINTS");
    ASSERT_GE(size_hints.size(), 9u);
    constexpr long min_size = 1 << 4, max_size = 1 << 5;
    EXPECT_EQ(size_hints[0] & (min_size | max_size), min_size | max_size);
    EXPECT_EQ(size_hints[5], 900);
    EXPECT_EQ(size_hints[6], 560);
    EXPECT_EQ(size_hints[7], 900);
    EXPECT_EQ(size_hints[8], 560);

    // flags, functions, decorations, input mode, status
    const std::vector<long> motif = x_property(window.window, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 2u);
    ASSERT_NE(motif[0] & motif_hints_functions, 0);
    EXPECT_FALSE(motif_allows(motif[1], motif_resize));
    EXPECT_FALSE(motif_allows(motif[1], motif_maximize));
    EXPECT_TRUE(motif_allows(motif[1], motif_minimize));
    EXPECT_TRUE(motif_allows(motif[1], motif_close));
}

TEST_F(WindowSize, MaximisingChangesNothing) {
    gtk_window_maximize(GTK_WINDOW(window.window));
    settle(std::chrono::milliseconds(500));
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window.window), &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 560);
    EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(window.view)), 900);
    EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(window.view)), 560);
}

}  // namespace
}  // namespace orlix::shell::gtk
