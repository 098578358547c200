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
// object repeats a member name.
Result<Json> parse_json(std::string_view text);

// The same for documents whose readers ignore members they do not know: only a
// repeat of one of `read_members` rejects the document; another repeated name
// keeps its last value.
Result<Json> parse_json(std::string_view text, std::initializer_list<std::string_view> read_members);

// How the argument reader names a JSON value it did not expect, for example
// "integer `5`", "string \"x\"", "null", "map".
std::string describe_unexpected(const Json& value);

}  // namespace orlix
