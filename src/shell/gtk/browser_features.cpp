/*
 * Cuts the web view's context menu down to the entries that kept_menu_entries chooses. Each time a
 * menu is about to open, its items are listed under the shared names, the filter returns the
 * positions to keep, and the rest are removed from WebKit's menu in place. Nothing is remembered
 * from one menu to the next.
 */
#include "shell/gtk/browser_features.hpp"

#include <string>
#include <vector>

#include "shell/context_menu.hpp"

namespace orlix::shell::gtk {
namespace {

// WebKitGTK's stock actions under the names WebView2 gives the same entries.
std::string entry_name(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "copy";
        case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "cut";
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "paste";
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return "delete";
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "selectAll";
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return "pasteAsPlainText";
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return "back";
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return "forward";
        case WEBKIT_CONTEXT_MENU_ACTION_STOP: return "stop";
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return "reload";
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "inspectElement";
        // Falls outside the editing list, so an action not named above is removed from the menu.
        default: return "other";
    }
}

gboolean trim(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<MenuEntry> entries;
    // The items are copied out first: the filter's positions refer to the untouched menu, and
    // removing entries while walking WebKit's list would break the walk.
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        items.push_back(entry);
        const bool separator = webkit_context_menu_item_is_separator(entry);
        entries.push_back({separator ? std::string() : entry_name(webkit_context_menu_item_get_stock_action(entry)), separator});
    }
    const std::vector<std::size_t> kept = kept_menu_entries(entries);
    // Nothing left to offer: no menu at all rather than an empty one.
    if (kept.empty()) return TRUE;
    // The kept positions ascend, so one cursor is enough: with 0, 3, 4 kept of five items, only 1
    // and 2 are removed.
    std::size_t next = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (next < kept.size() && kept[next] == i) {
            ++next;
            continue;
        }
        webkit_context_menu_remove(menu, items[i]);
    }
    return FALSE;
}

}  // namespace

void trim_context_menus(WebKitWebView* view) { g_signal_connect(view, "context-menu", G_CALLBACK(trim), nullptr); }

}  // namespace orlix::shell::gtk
