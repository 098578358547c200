// Module commands through the real orlix-invoke: the permission table and the
// launcher's own module commands answer as they do in the window.

#include <gtest/gtest.h>

#include "support/invoke_runner.hpp"

namespace orlix {
namespace {

using test::expect_invoke_ends_as;
using test::InvokeCase;
using test::run_invoke;

// Runs module commands through the invoke tool and checks the printed JSON answer and the exit
// code. The table covers commands that end in one answer: each row becomes its own test, and
// expect_invoke_ends_as does the comparing. The emit test stands apart because an emit prints the
// event before the answer, so it reads the output lines itself.
class ModuleCommands : public ::testing::TestWithParam<InvokeCase> {};

TEST_P(ModuleCommands, AnswerUnderThePermissionTable) {
    expect_invoke_ends_as(GetParam());
}

// A row holds the test name, the arguments, the expected answer and the exit code: an "ok" answer
// goes with 0, an "err" answer with 1. "Not allowed by ACL" and "not found" are different
// outcomes: inner_size passes the permission table and fails later because no such command exists.
// The names become gtest names, so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleCommands,
    ::testing::Values(
        InvokeCase{"version", {"plugin:app|version"}, R"({"ok":"0.1.9"})", 0},
        InvokeCase{"exit_refused", {"plugin:process|exit"}, R"({"err":"Command plugin:process|exit not allowed by ACL"})", 1},
        InvokeCase{"combined_install_refused", {"plugin:updater|download_and_install", R"({"rid":1})"},
                   R"({"err":"Command plugin:updater|download_and_install not allowed by ACL"})", 1},
        InvokeCase{"unknown_module_refused", {"plugin:fs|read_file"}, R"({"err":"Command plugin:fs|read_file not allowed by ACL"})", 1},
        InvokeCase{"permitted_but_absent", {"plugin:window|inner_size"}, R"({"err":"Command plugin:window|inner_size not found"})", 1},
        InvokeCase{"close_unknown_handle", {"plugin:resources|close", R"({"rid":7})"}, R"({"err":"resource id 7 is invalid"})", 1},
        InvokeCase{"close_argument_error", {"plugin:resources|close", "{}"},
                   R"({"err":"invalid args `rid` for command `close`: command close missing required key rid"})", 1},
        InvokeCase{"listen", {"plugin:event|listen", R"({"event":"update_progress","target":{"kind":"Any"},"handler":3})"},
                   R"({"ok":1})", 0},
        InvokeCase{"open_pattern_refuses", {"plugin:shell|open", R"({"path":"file:///etc/passwd"})"},
                   R"({"err":"Not allowed to open file:///etc/passwd"})", 1},
        InvokeCase{"open_url_refuses", {"plugin:opener|open_url", R"({"url":"file:///bin/sh"})"},
                   R"({"err":"Not allowed to open file:///bin/sh"})", 1},
        InvokeCase{"no_window", {"plugin:process|restart"}, R"({"err":"not available without the launcher window"})", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The table's tests are registered as Table/ModuleCommands, so this plain TEST can share the suite
// name.
TEST(ModuleCommands, EmitReachesTheEventOutput) {
    const auto output = run_invoke({"plugin:event|emit", R"({"event":"update_progress","payload":{"phase":"done"}})"});
    // Must be fatal, since the next lines index both entries.
    ASSERT_EQ(output.lines.size(), 2u) << output.stderr_text;
    EXPECT_EQ(output.lines[0], R"({"event":"update_progress","payload":{"phase":"done"}})");
    EXPECT_EQ(output.lines[1], R"({"ok":null})");
}

}  // namespace
}  // namespace orlix
