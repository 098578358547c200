// How deep a JSON document may nest before the reader refuses to build it, and
// which members it keeps.

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/json_text_check.hpp"

namespace orlix {
namespace {

// Checks the reader in three steps: find_excess_nesting on bare text, parse_json with the depth
// limit in force, and parse_json with a choice of members to keep. Up to 64 levels may be open at
// once; the bracket that opens the 65th is reported by its byte, counted from 1, so nested(65)
// fails at byte 65. The tables mix text built by helpers with text written out, and compare either
// the document kept or the exact failure.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonLimits, NestingTable) {
    struct Case {
        std::string text;
        std::optional<std::size_t> refused_at;  // the byte named in the failure
    };
    // In the fourth row the object is level 1 and its head takes 5 bytes, so the 64th bracket
    // after it opens level 65 at byte 5 + 64, written as 6 + 63. In the row with the escaped
    // backslash, the string closes before the brackets, and its head of 6 bytes puts the failure
    // at 70.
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
        // One case is 30 MiB long, so messages show only its start.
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

    // Two opening braces in a row are already a syntax error at byte 2. That byte 65 is named
    // instead means that depth is judged before grammar, and also when members are being chosen.
    auto objects = parse_json(std::string(1000, '{'), {"a"});
    ASSERT_FALSE(objects.ok());
    EXPECT_EQ(objects.error(), "syntax error at byte 65: nesting deeper than 64 levels");

    auto shallow = parse_json("{\"a\":" + nested(63) + "}");
    ASSERT_TRUE(shallow.ok()) << shallow.error();
    EXPECT_TRUE(shallow->is_object());
}

// The names are views, so they must outlive the table; the string literals used here do.
struct KeepCase {
    const char* name;
    std::string text;
    std::optional<std::vector<std::string_view>> read;  // none: every member is kept
    RepeatedMember on_repeat;
    std::string expected;  // the document kept, compact, or the failure
};

// Without a list of names, on_repeat is not passed on, so such a row must expect the default
// treatment of repeats.
Result<Json> parse_case(const KeepCase& c) {
    if (!c.read) return parse_json(c.text);
    // The reader takes a brace list; the table's cases read one or two names
    // and none of them has a member named "-".
    const auto& r = *c.read;
    // at(0) throws on an empty list, and a third name would be dropped without notice.
    return parse_json(c.text, {r.at(0), r.size() > 1 ? r[1] : "-"}, c.on_repeat);
}

// Two members give {"k0":0,"k1":1,"last":true}, one more than asked for. A tail stands before
// "last" and so must end with a comma.
std::string wide_object(std::size_t members, const std::string& tail = "") {
    std::string text = "{";
    for (std::size_t i = 0; i < members; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + tail + "\"last\":true}";
}

TEST(JsonMembers, KeepsReadMembersAndJudgesTheirRepeats) {
    using R = RepeatedMember;
    using Names = std::vector<std::string_view>;
    // A member that is not read goes with all it holds, even an "a" inside it, but it is still
    // parsed: the stray brace at column 9 fails the document. Repeats count within one object
    // only. With KeepLast the second "a" replaces the first, and its own inner "a" is no repeat.
    const KeepCase cases[] = {
        {"all_kept_in_order", R"({"b":1,"a":[1,{"c":null}],"d":"x"})", std::nullopt, R::Reject, R"({"b":1,"a":[1,{"c":null}],"d":"x"})"},
        {"all_kept_repeat", R"({"b":1,"a":2,"b":3})", std::nullopt, R::Reject, "duplicate field `b`"},
        {"all_kept_nested_repeat", R"([{"a":1},{"a":2,"x":{"y":1,"y":2}}])", std::nullopt, R::Reject, "duplicate field `y`"},
        {"same_name_in_two_objects", R"({"a":{"a":1},"b":{"a":2}})", std::nullopt, R::Reject, R"({"a":{"a":1},"b":{"a":2}})"},
        {"unread_dropped_at_any_depth", R"({"x":{"a":1},"a":[{"a":1,"b":2},3],"b":[1,2]})", Names{"a"}, R::Reject, R"({"a":[{"a":1},3]})"},
        {"unread_values_of_every_kind", R"({"x":[[{"a":1}]],"y":"s","z":null,"w":1.5,"a":true,"v":{}})", Names{"a"}, R::Reject, R"({"a":true})"},
        {"unread_repeat_ignored", R"({"x":1,"a":2,"x":{"a":1,"a":2}})", Names{"a"}, R::Reject, R"({"a":2})"},
        {"read_repeat_rejected", R"({"a":1,"x":0,"a":2})", Names{"a"}, R::Reject, "duplicate field `a`"},
        {"read_repeat_keeps_last", R"({"a":1,"b":0,"a":{"a":5,"z":1}})", Names{"a", "b"}, R::KeepLast, R"({"a":{"a":5},"b":0})"},
        {"syntax_error_in_dropped_value", R"({"x":[1,}],"a":1})", Names{"a"}, R::Reject,
         "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        {"top_level_scalar", "\"text\"", Names{"a"}, R::Reject, "\"text\""},
        {"wide_object_all_kept", wide_object(200000), std::nullopt, R::Reject, ""},
        {"wide_object_repeat_at_end", wide_object(200000, "\"k0\":1,"), std::nullopt, R::Reject, "duplicate field `k0`"},
        {"wide_object_one_read", wide_object(200000), Names{"last"}, R::Reject, R"({"last":true})"},
        {"long_string_dropped", "{\"x\":\"" + std::string(4 << 20, 'y') + "\",\"a\":1}", Names{"a"}, R::Reject, R"({"a":1})"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_case(c);
        // Only a document is cut to 200 bytes, never a failure, so an expected document must be no
        // longer than that.
        const std::string shown = parsed ? to_compact_json(*parsed).substr(0, 200) : parsed.error();
        // This document is too long to write out in the table, so its size and two of its members
        // are checked instead: 200,000 numbered ones and "last" make 200,001.
        if (std::string_view(c.name).starts_with("wide_object_all_kept")) {
            ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
            EXPECT_EQ(parsed->size(), 200001u) << c.name;
            EXPECT_EQ(parsed->begin().key(), "k0") << c.name;
            EXPECT_EQ((*parsed)["k199999"], 199999) << c.name;
            continue;
        }
        EXPECT_EQ(shown, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orlix
