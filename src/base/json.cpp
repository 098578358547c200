#include "base/json.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "base/json_text_check.hpp"

namespace orlix {

std::string to_compact_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Builds the document with the reader's own DOM builder and notes the first
// repeated member name that `checked` cares about. The reader's callback
// parser would do the same, but it searches the enclosing array for discarded
// values after every object, which makes a catalogue of many steps take
// quadratic time.
template <typename Checked>
class RepeatWatchingBuilder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    RepeatWatchingBuilder(Json& result, Checked checked) : m_dom(result, true), m_checked(std::move(checked)) {}

    const std::string& repeated() const { return m_repeated; }

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) { return m_dom.number_float(value, text); }
    bool string(std::string& value) { return m_dom.string(value); }
    bool binary(Json::binary_t& value) { return m_dom.binary(value); }
    bool start_array(std::size_t size) { return m_dom.start_array(size); }
    bool end_array() { return m_dom.end_array(); }

    bool start_object(std::size_t size) {
        m_open_objects.emplace_back();
        return m_dom.start_object(size);
    }
    bool key(std::string& name) {
        const bool repeat = !m_open_objects.empty() && !m_open_objects.back().insert(name).second;
        if (repeat && m_repeated.empty() && m_checked(name)) m_repeated = name;
        return m_dom.key(name);
    }
    bool end_object() {
        if (!m_open_objects.empty()) m_open_objects.pop_back();
        return m_dom.end_object();
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return m_dom.parse_error(position, token, error);  // throws `error`
    }

private:
    Dom m_dom;
    Checked m_checked;
    std::vector<std::set<std::string>> m_open_objects;  // member names of each open object
    std::string m_repeated;
};

// `checked` says whether a repeat of a member name rejects the document.
template <typename Checked>
Result<Json> parse_checking_repeats(std::string_view text, Checked checked) {
    if (auto too_deep = find_excess_nesting(text)) return fail(*too_deep);
    try {
        Json value;
        RepeatWatchingBuilder<Checked> builder(value, std::move(checked));
        Json::sax_parse(text.begin(), text.end(), &builder);
        if (!builder.repeated().empty()) return fail("duplicate field `" + builder.repeated() + "`");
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
