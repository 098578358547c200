#pragma once
// JSON as the command boundary speaks it: members keep their insertion order,
// and text is written compact with non-ASCII characters as they are.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orlix {

using Json = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown.
std::string to_compact_json(const Json& value);

// Parses one JSON document. Fails with the reader's description when the text
// is not JSON, nests deeper than max_json_depth (json_text_check.hpp) or an
// object repeats a member name ("duplicate field `<name>`").
Result<Json> parse_json(std::string_view text);

// What a repeat of a member name the reader keeps does to the document.
enum class RepeatedMember { Reject, KeepLast };

// The same for documents whose readers ignore members they do not know: only
// members named in `read_members` (at any depth) are kept, the others are
// passed over with their values, repeats included. A repeat of a kept name
// fails with "duplicate field `<name>`" or keeps its last value. Time is
// linear in the text, however many members an object has.
Result<Json> parse_json(std::string_view text, std::initializer_list<std::string_view> read_members,
                        RepeatedMember on_repeat = RepeatedMember::Reject);

// How the argument reader names a JSON value it did not expect, for example
// "integer `5`", "string \"x\"", "null", "map".
std::string describe_unexpected(const Json& value);

}  // namespace orlix
