// How deep a JSON document may nest before the reader refuses to build it, and
// which members it keeps.

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/json_text_check.hpp"

namespace orlix {
namespace {

// All opening brackets come first, so nested(2) is "[[]]" and the nth opening bracket is byte n,
// counted from 1. The expected positions below rest on this.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonLimits, NestingTable) {
    struct Case {
        std::string text;
        // Bytes are counted from 1, and the one named is the bracket that opens level 65. In
        // `{"a":` plus nested(64), the brace is level 1 and the first square bracket is byte 6, so
        // the 64th bracket reaches level 65 at byte 6 + 63 = 69.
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
        // One case is 30 MiB of brackets, so only the first 80 bytes go into a failure message.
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
    // Shows that parse_json itself applies the limit and passes the same failure text on.
    auto deep = parse_json(nested(10000, '[', ']'));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "syntax error at byte 65: nesting deeper than 64 levels");

    // A second brace right after the first is already bad syntax at byte 2, yet the failure names
    // byte 65. The nesting check therefore comes before the parser, also when a list of names is
    // given.
    auto objects = parse_json(std::string(1000, '{'), {"a"});
    ASSERT_FALSE(objects.ok());
    EXPECT_EQ(objects.error(), "syntax error at byte 65: nesting deeper than 64 levels");

    // The object is one level and the arrays are 63, which makes exactly the 64 allowed.
    auto shallow = parse_json("{\"a\":" + nested(63) + "}");
    ASSERT_TRUE(shallow.ok()) << shallow.error();
    EXPECT_TRUE(shallow->is_object());
}

// One document with the names to keep and the rule for a repeated name. The expected column holds
// either the compact document or the failure text, as the two never look alike in these rows.
struct KeepCase {
    const char* name;
    std::string text;
    std::optional<std::vector<std::string_view>> read;  // none: every member is kept
    RepeatedMember on_repeat;
    std::string expected;  // the document kept, compact, or the failure
};

Result<Json> parse_case(const KeepCase& c) {
    // This form takes no repeat rule, so on_repeat has no effect in rows without names. Those rows
    // all state Reject, which is how this form behaves.
    if (!c.read) return parse_json(c.text);
    // The reader takes a brace list; the table's cases read one or two names
    // and none of them has a member named "-".
    const auto& r = *c.read;
    // at(0) throws on an empty list, so a row must give at least one name or none at all through
    // nullopt. A third name would be ignored.
    return parse_json(c.text, {r.at(0), r.size() > 1 ? r[1] : "-"}, c.on_repeat);
}

// wide_object(2) gives {"k0":0,"k1":1,"last":true}. The tail goes in just before "last", so it
// must bring its own trailing comma.
std::string wide_object(std::size_t members, const std::string& tail = "") {
    std::string text = "{";
    for (std::size_t i = 0; i < members; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + tail + "\"last\":true}";
}

TEST(JsonMembers, KeepsReadMembersAndJudgesTheirRepeats) {
    using R = RepeatedMember;
    using Names = std::vector<std::string_view>;
    // The names to keep apply to objects at every depth. Reading only "a", a member "x" goes with
    // everything inside it, even an inner "a", while {"a":1,"b":2} inside a kept array becomes
    // {"a":1}. Repeats are not judged in dropped parts, but syntax still is. With KeepLast the
    // last value wins but stays in the place of the first, so "a" comes before "b" in that row.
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
        // Documents are cut to 200 characters to keep a failure readable. Failure texts are
        // compared whole.
        const std::string shown = parsed ? to_compact_json(*parsed).substr(0, 200) : parsed.error();
        // The full text of this row would be too long to list, so its expected column is empty and
        // is not compared. The size is checked instead, 200000 numbered members plus "last", along
        // with the first key and one late value.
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

namespace orlix {
namespace {

// Where only some members are kept, a long string is checked apart from the
// reader and its content never passes through the reader: it must be judged
// exactly as the reader judges a short one, and a kept one must read the same.
TEST(JsonMembers, LongStringsAreJudgedAndReadAsShortOnes) {
    // Long enough to send a string down the separate path for long ones. It is plain letters, so
    // it adds nothing that could change the verdict on the content beside it.
    const std::string pad(5000, 'y');
    const std::vector<std::pair<const char*, std::string>> contents = {
        {"plain", "abc"},
        {"every escape", R"(\" \\ \/ \b \f \n \r \t)"},
        {"escaped NUL", R"(\u0000)"},
        {"escaped letters", R"(\u00e9\u00C9)"},
        {"surrogate pair", R"(\uD83D\uDE00)"},
        {"lone high surrogate", R"(\uD83Dx)"},
        {"high surrogate then another escape", R"(\uD83D\n)"},
        {"high surrogate then no low one", R"(\uD83D\u0041)"},
        {"lone low surrogate", R"(\uDE00)"},
        {"unknown escape", R"(\x41)"},
        {"short unicode escape", R"(\u12)"},
        {"non-hex unicode escape", R"(\u12G4)"},
        {"raw control character", "a\x01" "b"},
        {"raw tab", "a\tb"},
        {"raw DEL", "a\x7F" "b"},
        {"UTF-8 letters", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"invalid UTF-8 byte", "a\xFF" "b"},
        {"overlong UTF-8", "\xC0\x80"},
        {"UTF-8 surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut UTF-8 sequence", "\xE2\x82"},
    };
    for (const auto& [label, content] : contents) {
        // The content stands in both a dropped and a kept member, so this verdict covers both uses
        // of a short string.
        const auto short_value = parse_json("{\"x\":\"" + content + "\",\"a\":\"" + content + "\"}", {"a"});
        // The padding comes before the content here and after it in the kept document, so the
        // content is judged at the end of a long string and at its start.
        const auto long_dropped = parse_json("{\"x\":\"" + pad + content + "\",\"a\":1}", {"a"});
        const auto long_kept = parse_json("{\"x\":1,\"a\":\"" + content + pad + "\"}", {"a"});
        EXPECT_EQ(long_dropped.ok(), short_value.ok()) << label;
        // Both results are dereferenced below, so a differing verdict has to stop the test here.
        ASSERT_EQ(long_kept.ok(), short_value.ok()) << label;
        if (!short_value) continue;
        EXPECT_EQ(to_compact_json(*long_dropped), R"({"a":1})") << label;
        // Padding letters decode to themselves, so the long value must equal the decoded short
        // value followed by the padding.
        EXPECT_EQ((*long_kept)["a"], (*short_value)["a"].get<std::string>() + pad) << label;
    }
}

TEST(JsonMembers, LongStringsInEveryPlace) {
    const std::string pad(5000, 'y');
    struct Case {
        const char* label;
        std::string text;
        std::string expected;  // the document kept, compact, or "fails"
    };
    // The rows put a long string where losing track of its end would show: as a name, between
    // array elements, beside empty strings, and with quotes or brackets inside it. In "quote
    // escaped at the end" the last quote belongs to the text, so the string never closes. In the
    // last row no repeat rule is passed, and a repeated kept name is refused by default.
    const std::vector<Case> cases = {
        {"long name dropped", "{\"" + pad + "\":1,\"a\":2}", R"({"a":2})"},
        {"long name of an object", "{\"" + pad + "\":{\"a\":[\"" + pad + "\"]},\"a\":2}", R"({"a":2})"},
        {"kept in an array", "{\"a\":[\"" + pad + "\",\"z\",\"" + pad + "\"]}", "{\"a\":[\"" + pad + "\",\"z\",\"" + pad + "\"]}"},
        {"empty strings after a long one", "{\"x\":\"" + pad + "\",\"a\":[\"\",\"" + pad + "\",\"\"]}", "{\"a\":[\"\",\"" + pad + "\",\"\"]}"},
        {"the whole document", "\"" + pad + "\"", "\"" + pad + "\""},
        {"unterminated", "{\"a\":\"" + pad, "fails"},
        {"unterminated after an escape", "{\"a\":\"" + pad + "\\", "fails"},
        {"quote escaped at the end", "{\"a\":\"" + pad + "\\\"}", "fails"},
        {"escaped quotes inside", "{\"a\":\"" + pad + "\\\"" + pad + "\"}", "{\"a\":\"" + pad + "\\\"" + pad + "\"}"},
        {"bracket inside", "{\"a\":\"" + pad + "}]\"}", "{\"a\":\"" + pad + "}]\"}"},
        {"syntax error after it", "{\"x\":\"" + pad + "\",\"a\":1,}", "fails"},
        {"repeat of a kept name after it", "{\"a\":\"" + pad + "\",\"a\":1}", "fails"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_json(c.text, {"a"});
        // Only the fact of a failure is compared, not its wording.
        const std::string shown = parsed ? to_compact_json(*parsed) : "fails";
        EXPECT_EQ(shown, c.expected) << c.label;
    }
}

}  // namespace
}  // namespace orlix
