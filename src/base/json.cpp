#include "base/json.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/json_text_check.hpp"

namespace orlix {

std::string to_compact_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using Members = std::initializer_list<std::string_view>;

// Builds the document from the reader's events and keeps only the members its
// caller reads (all of them when `read_members` is null); a dropped member's
// value is passed over without being built. The reader's own builder inserts
// each member by searching the object's earlier names, which turns an object
// of a million names into hours of work; here a member is appended after a
// hash lookup (all members kept) or a search of the few kept ones, so the time
// is linear in the text.
class MemberKeepingBuilder {
public:
    MemberKeepingBuilder(Json& root, const Members* read_members, RepeatedMember on_repeat)
        : m_root(root), m_read_members(read_members), m_on_repeat(on_repeat) {}

    // The first repeated member name that rejected the document, if any.
    const std::string& repeated() const { return m_repeated; }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
    bool string(std::string& value) { return skips_value() || put(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return skips_value() || put(Json::binary(std::move(value))); }

    bool start_array(std::size_t) {
        open(Json::array());
        return true;
    }
    bool end_array() { return close(); }

    bool start_object(std::size_t) {
        if (open(Json::object()) && !m_read_members) m_names.emplace_back();
        return true;
    }
    bool end_object() {
        if (m_skip_depth == 0 && !m_read_members) m_names.pop_back();
        return close();
    }

    bool key(std::string& name) {
        if (m_skip_depth > 0) return true;
        if (!keeps(name)) {
            m_skip_next = true;
            return true;
        }
        auto& members = m_open.back()->get_ref<Json::object_t&>();
        if (auto* earlier = find_earlier(members, name)) {
            if (m_on_repeat == RepeatedMember::Reject) {
                m_repeated = name;
                return false;  // stops the reader
            }
            *earlier = nullptr;
            m_member = earlier;
            return true;
        }
        // Known to be new: appended without the map's own search.
        auto& sequence = static_cast<Json::object_t::Container&>(members);
        sequence.emplace_back(std::move(name), nullptr);
        m_member = &sequence.back().second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    bool keeps(const std::string& name) const {
        return !m_read_members || std::find(m_read_members->begin(), m_read_members->end(), name) != m_read_members->end();
    }

    Json* find_earlier(Json::object_t& members, const std::string& name) {
        if (!m_read_members) return m_names.back().insert(name).second ? nullptr : &members.at(name);
        // At most one member per read name is kept, so this search is short.
        const auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
        return found == members.end() ? nullptr : &found->second;
    }

    // True while the value being read belongs to a dropped member; the value
    // is then consumed.
    bool skips_value() {
        if (m_skip_depth > 0) return true;
        if (!m_skip_next) return false;
        m_skip_next = false;
        return true;
    }

    bool put(Json value) {
        if (skips_value()) return true;
        place(std::move(value));
        return true;
    }

    // Opens an array or object; false when it belongs to a dropped member.
    bool open(Json empty) {
        if (m_skip_depth > 0 || m_skip_next) {
            m_skip_next = false;
            ++m_skip_depth;
            return false;
        }
        m_open.push_back(place(std::move(empty)));
        return true;
    }

    bool close() {
        if (m_skip_depth > 0) {
            --m_skip_depth;
            return true;
        }
        m_open.pop_back();
        return true;
    }

    Json* place(Json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& parent = *m_open.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *m_member = std::move(value);
        return m_member;
    }

    Json& m_root;
    const Members* m_read_members;
    RepeatedMember m_on_repeat;
    std::vector<Json*> m_open;                              // open arrays and objects, innermost last
    std::vector<std::unordered_set<std::string>> m_names;   // names of each open object, when all are kept
    Json* m_member = nullptr;                               // where the value of the last kept name goes
    bool m_skip_next = false;                               // the next value belongs to a dropped member
    std::size_t m_skip_depth = 0;                           // arrays and objects open inside a dropped value
    std::string m_repeated;
};

Result<Json> parse_keeping(std::string_view text, const Members* read_members, RepeatedMember on_repeat) {
    if (auto too_deep = find_excess_nesting(text)) return fail(*too_deep);
    try {
        Json value;
        MemberKeepingBuilder builder(value, read_members, on_repeat);
        // The reader stops early only when the builder refuses a repeat.
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
            return fail("duplicate field `" + builder.repeated() + "`");
        }
        return value;
    } catch (const Json::exception& error) {
        return fail(error.what());
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    return parse_keeping(text, nullptr, RepeatedMember::Reject);
}

Result<Json> parse_json(std::string_view text, Members read_members, RepeatedMember on_repeat) {
    return parse_keeping(text, &read_members, on_repeat);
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
