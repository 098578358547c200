// The context menu's filter: editing entries stay, browser commands go, and
// separators only part what is left.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/context_menu.hpp"

namespace orlix::shell {
namespace {

struct MenuCase {
    const char* name;
    std::vector<std::string> menu;  // "-" for a separator
    std::vector<std::string> kept;
};

std::vector<MenuEntry> entries_of(const std::vector<std::string>& menu) {
    std::vector<MenuEntry> entries;
    for (const auto& name : menu) entries.push_back(name == "-" ? MenuEntry{"", true} : MenuEntry{name, false});
    return entries;
}

class ContextMenuFilter : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuFilter, KeepsTheEditingEntries) {
    const std::vector<MenuEntry> entries = entries_of(GetParam().menu);
    std::vector<std::string> kept;
    for (std::size_t i : kept_menu_entries(entries)) kept.push_back(entries[i].separator ? "-" : entries[i].name);
    EXPECT_EQ(kept, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContextMenuFilter,
    ::testing::Values(
        // A right click on the page: nothing to edit, so no menu at all.
        MenuCase{"page", {"back", "forward", "reload", "-", "saveAs", "print", "-", "inspectElement"}, {}},
        // In a text field.
        MenuCase{"input",
                 {"emoji", "-", "undo", "redo", "-", "cut", "copy", "paste", "pasteAsPlainText", "-", "selectAll", "-",
                  "inspectElement"},
                 {"undo", "redo", "-", "cut", "copy", "paste", "pasteAsPlainText", "-", "selectAll"}},
        // Selected text: copy stays; a search, share or print goes.
        MenuCase{"selection", {"copy", "copyLinkToHighlight", "-", "webSelect", "share", "print", "-", "inspectElement"}, {"copy"}},
        // Separators around dropped groups collapse into one.
        MenuCase{"collapsed", {"-", "cut", "-", "reload", "-", "-", "paste", "-"}, {"cut", "-", "paste"}},
        MenuCase{"spelling_and_custom", {"spellCheck", "custom", "extension", "-", "copy", "delete"}, {"copy", "delete"}},
        MenuCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextMenuFilter, NamesAreMatchedExactly) {
    EXPECT_TRUE(is_editing_entry("selectAll"));
    EXPECT_FALSE(is_editing_entry("SelectAll"));
    EXPECT_FALSE(is_editing_entry("copyImage"));
    EXPECT_FALSE(is_editing_entry("copyLinkLocation"));
    EXPECT_FALSE(is_editing_entry(""));
}

}  // namespace
}  // namespace orlix::shell
