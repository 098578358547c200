// Module commands through the real orlix-invoke: the permission table and the
// launcher's own module commands answer as they do in the window.

#include <gtest/gtest.h>

#include "support/invoke_runner.hpp"

namespace orlix {
namespace {

using test::run_invoke;

// Runs orlix-invoke once per table row with a command and its JSON arguments, then compares the
// last line of output and the exit status with the row. In the table an "ok" answer goes with
// status 0 and an "err" answer with status 1. A separate test at the end checks that an emitted
// event is printed before the command's own answer.
struct ModuleCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* last_line;
    int exit_status;
};

// Adds nothing to the base class; it exists so that TEST_P can hand each row to the test through
// GetParam().
class ModuleCommands : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleCommands, AnswerUnderThePermissionTable) {
    const auto& c = GetParam();
    const auto output = run_invoke(c.arguments);
    // Stops here if nothing was printed, showing the error output instead of asking for a last
    // line that does not exist.
    ASSERT_FALSE(output.lines.empty()) << output.stderr_text;
    EXPECT_EQ(output.last_line(), c.last_line);
    EXPECT_EQ(output.exit_status, c.exit_status);
}

// The rows tell the stages of a refusal apart: "not allowed by ACL" comes from the permission
// table, "not found" means permitted but not implemented, and the other errors come from the
// command itself. The final lambda turns each row's name into part of the test's name, so names
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleCommands,
    ::testing::Values(
        ModuleCase{"version", {"plugin:app|version"}, R"({"ok":"0.1.9"})", 0},
        ModuleCase{"exit_refused", {"plugin:process|exit"}, R"({"err":"Command plugin:process|exit not allowed by ACL"})", 1},
        ModuleCase{"combined_install_refused", {"plugin:updater|download_and_install", R"({"rid":1})"},
                   R"({"err":"Command plugin:updater|download_and_install not allowed by ACL"})", 1},
        ModuleCase{"unknown_module_refused", {"plugin:fs|read_file"}, R"({"err":"Command plugin:fs|read_file not allowed by ACL"})", 1},
        ModuleCase{"permitted_but_absent", {"plugin:window|inner_size"}, R"({"err":"Command plugin:window|inner_size not found"})", 1},
        ModuleCase{"close_unknown_handle", {"plugin:resources|close", R"({"rid":7})"}, R"({"err":"resource id 7 is invalid"})", 1},
        ModuleCase{"close_argument_error", {"plugin:resources|close", "{}"},
                   R"({"err":"invalid args `rid` for command `close`: command close missing required key rid"})", 1},
        ModuleCase{"listen", {"plugin:event|listen", R"({"event":"update_progress","target":{"kind":"Any"},"handler":3})"},
                   R"({"ok":1})", 0},
        ModuleCase{"open_pattern_refuses", {"plugin:shell|open", R"({"path":"file:///etc/passwd"})"},
                   R"({"err":"Not allowed to open file:///etc/passwd"})", 1},
        ModuleCase{"open_url_refuses", {"plugin:opener|open_url", R"({"url":"file:///bin/sh"})"},
                   R"({"err":"Not allowed to open file:///bin/sh"})", 1},
        ModuleCase{"no_window", {"plugin:process|restart"}, R"({"err":"not available without the launcher window"})", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleCommands, EmitReachesTheEventOutput) {
    const auto output = run_invoke({"plugin:event|emit", R"({"event":"update_progress","payload":{"phase":"done"}})"});
    // Two lines are expected: the event with its payload unchanged, then the result, which is null
    // because emitting returns no value.
    ASSERT_EQ(output.lines.size(), 2u) << output.stderr_text;
    EXPECT_EQ(output.lines[0], R"({"event":"update_progress","payload":{"phase":"done"}})");
    EXPECT_EQ(output.lines[1], R"({"ok":null})");
}

}  // namespace
}  // namespace orlix
