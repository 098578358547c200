/*
 * Picks which entries of a context menu stay: names are matched against a fixed list, and a
 * separator is carried over only once a kept entry follows it.
 */
#include "shell/context_menu.hpp"

#include <algorithm>
#include <array>

namespace orlix::shell {

bool is_editing_entry(std::string_view name) {
    static constexpr std::array<std::string_view, 9> editing{"undo",  "redo",   "cut",   "copy", "paste", "pasteAndMatchStyle",
                                                             "pasteAsPlainText", "delete", "selectAll"};
    return std::find(editing.begin(), editing.end(), name) != editing.end();
}

std::vector<std::size_t> kept_menu_entries(std::span<const MenuEntry> entries) {
    std::vector<std::size_t> kept;
    bool separator_pending = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].separator) {
            // Kept only once an entry follows it, and never before the first.
            separator_pending = !kept.empty();
            continue;
        }
        if (!is_editing_entry(entries[i].name)) continue;
        // For copy, separator, reload, separator, paste the flag outlives the dropped reload; the
        // walk back from 4 stops at 3, giving 0, 3, 4. A set flag means a separator was passed, so
        // the walk ends.
        if (separator_pending) {
            // The separator nearest before this entry.
            std::size_t s = i;
            while (!entries[s].separator) --s;
            kept.push_back(s);
            separator_pending = false;
        }
        kept.push_back(i);
    }
    return kept;
}

}  // namespace orlix::shell
