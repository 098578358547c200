// The command boundary as the page and orlix-invoke see it.

#include <gtest/gtest.h>

#include "support/invoke_runner.hpp"

namespace orlix {
namespace {

using test::expect_invoke_ends_as;
using test::InvokeCase;
using test::run_invoke;

// Sends single commands through run_invoke and checks the JSON answer and the exit status. Table
// cases name an unknown command or leave out or mistype an argument, and end with an err object
// and status 1. Arguments that are not a JSON object end with status 2 and no answer line, and a
// command that succeeds ends with status 0.
class Routing : public ::testing::TestWithParam<InvokeCase> {};

TEST_P(Routing, AnswersUnknownNamesAndArgumentErrors) {
    // No content store is started here, so the answer has to come from the name lookup and the
    // argument checks alone.
    expect_invoke_ends_as(GetParam(), {{"ORLIX_CONTENT_URL", "https://127.0.0.1:9"}});
}

// The two launch_game missing-key cases fix the order of the checks: with {} the answer names
// installDir, and once installDir is given it names sessionToken.
INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    ::testing::Values(
        InvokeCase{"letter_case_matters", {"Login", "{}"}, R"({"err":"Command Login not found"})", 1},
        InvokeCase{"unknown", {"format_disk"}, R"({"err":"Command format_disk not found"})", 1},
        InvokeCase{"missing_key", {"check_version", "{}"},
                   R"({"err":"invalid args `installDir` for command `check_version`: command check_version missing required key installDir"})", 1},
        InvokeCase{"wrong_type", {"download_update", R"({"installDir":null})"},
                   R"({"err":"invalid args `installDir` for command `download_update`: invalid type: null, expected a string"})", 1},
        InvokeCase{"first_missing_key_decides", {"launch_game", "{}"},
                   R"({"err":"invalid args `installDir` for command `launch_game`: command launch_game missing required key installDir"})", 1},
        InvokeCase{"second_key", {"launch_game", R"({"installDir":"x"})"},
                   R"({"err":"invalid args `sessionToken` for command `launch_game`: command launch_game missing required key sessionToken"})", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Routing, ArgumentsThatAreNotAnObjectAreAUsageError) {
    for (const char* bad : {"[]", "nonsense", "\"text\""}) {
        const auto output = run_invoke({"check_version", bad});
        EXPECT_EQ(output.exit_status, 2) << bad;
        EXPECT_TRUE(output.lines.empty()) << bad;
        EXPECT_FALSE(output.stderr_text.empty()) << bad;
    }
}

TEST(Routing, DefaultInstallDirAnswersAString) {
    const auto output = run_invoke({"get_default_install_dir"});
    ASSERT_EQ(output.lines.size(), 1u);
    // rfind from position 0 is a prefix test; the path itself depends on the machine.
    EXPECT_EQ(output.last_line().rfind("{\"ok\":\"", 0), 0u) << output.last_line();
    EXPECT_EQ(output.exit_status, 0);
}

}  // namespace
}  // namespace orlix
