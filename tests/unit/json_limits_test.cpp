// How deep a JSON document may nest before the reader refuses to build it.

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/json_text_check.hpp"

namespace orlix {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonLimits, NestingTable) {
    struct Case {
        std::string text;
        std::optional<std::size_t> refused_at;  // the byte named in the failure
    };
    const Case cases[] = {
        {nested(64), std::nullopt},
        {nested(65), 65},
        {"{\"a\":" + nested(63) + "}", std::nullopt},
        {"{\"a\":" + nested(64) + "}", 6 + 63},
        {"[{\"a\":[{\"b\":" + nested(60) + "}]}]", std::nullopt},
        // Brackets inside strings, escaped quotes included, are text.
        {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", std::nullopt},
        {"[\"\\\\\"," + nested(64) + "]", 6 + 64},
        // Closing brackets in excess do not buy depth for later ones.
        {std::string(10, ']') + nested(65), 10 + 65},
        // Depth counts what is open at once, not how many were opened.
        {nested(60) + nested(60) + nested(64), std::nullopt},
        {std::string(30 << 20, '['), 65},
    };
    for (const auto& c : cases) {
        const auto found = find_excess_nesting(c.text);
        const std::string shown = c.text.substr(0, 80);
        if (!c.refused_at) {
            EXPECT_FALSE(found.has_value()) << shown << ": " << found.value_or("");
            continue;
        }
        ASSERT_TRUE(found.has_value()) << shown;
        EXPECT_EQ(*found, "syntax error at byte " + std::to_string(*c.refused_at) + ": nesting deeper than 64 levels");
    }
}

TEST(JsonLimits, ParseRefusesDeepDocumentsAndKeepsShallowOnes) {
    auto deep = parse_json(nested(10000, '[', ']'));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "syntax error at byte 65: nesting deeper than 64 levels");

    auto objects = parse_json(std::string(1000, '{'), {"a"});
    ASSERT_FALSE(objects.ok());
    EXPECT_EQ(objects.error(), "syntax error at byte 65: nesting deeper than 64 levels");

    auto shallow = parse_json("{\"a\":" + nested(63) + "}");
    ASSERT_TRUE(shallow.ok()) << shallow.error();
    EXPECT_TRUE(shallow->is_object());
}

}  // namespace
}  // namespace orlix
