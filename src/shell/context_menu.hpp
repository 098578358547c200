#pragma once
// The page's context menu holds the editing entries only: the web view's own
// menu offers browser commands (back, reload, save, print, inspect...) that
// have no place in the launcher. Both hosts name their menu's entries as
// WebView2 does (lower camel case English: "copy", "selectAll") and keep what
// this filter keeps.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlix::shell {

struct MenuEntry {
    std::string name;  // empty for a separator
    bool separator = false;
};

// Undo, redo, cut, copy, paste (also as plain text), delete, select all.
bool is_editing_entry(std::string_view name);

// The positions, in order, of the entries to keep: the editing entries, and a
// separator only between two kept groups (none first, last or twice in a row).
std::vector<std::size_t> kept_menu_entries(std::span<const MenuEntry> entries);

}  // namespace orlix::shell
