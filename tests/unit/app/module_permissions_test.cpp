/*
 * Checks which `plugin:` command names the permission list accepts. Each row of the table goes
 * through check_permission, and a refused row must also return the fixed refusal text with its
 * name in it. Separate tests look at permitted_commands as a whole and at is_module_command, which
 * tells plugin names from the application's own commands. Names are matched exactly, so a changed
 * letter case or a trailing space turns a permitted name into a refused one.
 */
#include "app/modules/acl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace orlix::modules {
namespace {

struct PermissionCase {
    const char* name;
    bool permitted;
};

class Permission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(Permission, FollowsTheCapability) {
    const auto& c = GetParam();
    const Status status = check_permission(c.name);
    // The name is printed on a mismatch, since the row's index alone would not say which command
    // changed sides.
    EXPECT_EQ(status.ok(), c.permitted) << c.name;
    if (!c.permitted) {
        // The whole text is compared, so for `plugin:fs|read_file` it must be "Command
        // plugin:fs|read_file not allowed by ACL".
        EXPECT_EQ(status.error(), std::string("Command ") + c.name + " not allowed by ACL");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Permission,
    ::testing::Values(
        // what the page calls
        PermissionCase{"plugin:updater|check", true}, PermissionCase{"plugin:updater|download", true},
        PermissionCase{"plugin:updater|install", true}, PermissionCase{"plugin:process|restart", true},
        PermissionCase{"plugin:resources|close", true}, PermissionCase{"plugin:event|listen", true},
        PermissionCase{"plugin:event|unlisten", true}, PermissionCase{"plugin:app|version", true},
        PermissionCase{"plugin:shell|open", true}, PermissionCase{"plugin:opener|open_url", true},
        PermissionCase{"plugin:opener|reveal_item_in_dir", true},
        // queries and the two toggles
        PermissionCase{"plugin:window|inner_size", true}, PermissionCase{"plugin:window|internal_toggle_maximize", true},
        PermissionCase{"plugin:webview|internal_toggle_devtools", true}, PermissionCase{"plugin:path|join", true},
        // refused: combined install, exit, anything that changes a window
        PermissionCase{"plugin:updater|download_and_install", false}, PermissionCase{"plugin:process|exit", false},
        PermissionCase{"plugin:window|close", false}, PermissionCase{"plugin:window|set_size", false},
        PermissionCase{"plugin:window|create", false}, PermissionCase{"plugin:webview|create_webview_window", false},
        PermissionCase{"plugin:window|hide", false}, PermissionCase{"plugin:shell|execute", false},
        PermissionCase{"plugin:opener|open_path", false}, PermissionCase{"plugin:fs|read_file", false},
        // exact, case-sensitive names
        PermissionCase{"plugin:App|version", false}, PermissionCase{"plugin:app|version ", false},
        PermissionCase{"plugin:app|", false}, PermissionCase{"plugin:", false}));

TEST(Permission, TableHasNoRepeatsAndOnlyModuleCommands) {
    const auto all = permitted_commands();
    // A set drops equal entries, so a name listed twice makes it smaller than the list.
    std::set<std::string_view> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size());
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::string_view n) { return is_module_command(n); }));
}

TEST(Permission, OnlyPluginNamesAreModuleCommands) {
    EXPECT_TRUE(is_module_command("plugin:app|version"));
    EXPECT_FALSE(is_module_command("check_version"));
    EXPECT_FALSE(is_module_command("Plugin:app|version"));
}

}  // namespace
}  // namespace orlix::modules
