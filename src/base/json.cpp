#include "base/json.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace orlix {

std::string to_compact_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// `checked` says whether a repeat of a member name rejects the document.
template <typename Checked>
Result<Json> parse_checking_repeats(std::string_view text, Checked checked) {
    // One set of member names per open object; a repeat rejects the document.
    std::vector<std::set<std::string>> open_objects;
    std::string repeated;
    auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
                    repeated.empty() && checked(parsed.get<std::string>())) {
                    repeated = parsed.get<std::string>();
                }
                break;
            default: break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), callback);
        if (!repeated.empty()) return fail("duplicate field `" + repeated + "`");
        return value;
    } catch (const Json::exception& error) {
        return fail(error.what());
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    return parse_checking_repeats(text, [](const std::string&) { return true; });
}

Result<Json> parse_json(std::string_view text, std::initializer_list<std::string_view> read_members) {
    return parse_checking_repeats(text, [read_members](const std::string& name) {
        return std::find(read_members.begin(), read_members.end(), name) != read_members.end();
    });
}

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + to_compact_json(value);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace orlix
