#include "commands/command_args.hpp"

#include <gtest/gtest.h>

namespace orlix {
namespace {

struct ArgCase {
    const char* name;
    const char* args;
    const char* expected;  // value or failure text
    bool ok;
};

class StringArgument : public ::testing::TestWithParam<ArgCase> {};

TEST_P(StringArgument, ReadsOrExplains) {
    const auto& c = GetParam();
    const Json args = Json::parse(c.args);
    const CommandArgs reader("check_version", args);
    auto value = reader.string("installDir");
    ASSERT_EQ(value.ok(), c.ok);
    EXPECT_EQ(value.ok() ? value.value() : value.error(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringArgument,
    ::testing::Values(
        ArgCase{"present", R"({"installDir":"C:\\Games"})", "C:\\Games", true},
        ArgCase{"extra_keys_ignored", R"({"token":"x","installDir":""})", "", true},
        ArgCase{"missing", R"({})",
                "invalid args `installDir` for command `check_version`: command check_version missing required key installDir", false},
        ArgCase{"null", R"({"installDir":null})",
                "invalid args `installDir` for command `check_version`: invalid type: null, expected a string", false},
        ArgCase{"number", R"({"installDir":5})",
                "invalid args `installDir` for command `check_version`: invalid type: integer `5`, expected a string", false},
        ArgCase{"bool", R"({"installDir":true})",
                "invalid args `installDir` for command `check_version`: invalid type: boolean `true`, expected a string", false},
        ArgCase{"array", R"({"installDir":[]})",
                "invalid args `installDir` for command `check_version`: invalid type: sequence, expected a string", false},
        ArgCase{"not_an_object", R"([1])",
                "invalid args `installDir` for command `check_version`: command check_version missing required key installDir", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlix
