#include "base/json.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json_text_check.hpp"
#include "base/utf8.hpp"

namespace orlix {

std::string to_compact_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using Members = std::initializer_list<std::string_view>;

// The reader keeps every string it scans twice over (the value and the raw
// token for its error texts), each grown by doubling: a catalogue that is one
// 16 MiB string took 78 MiB and a second. Where only some members are kept,
// a string longer than this is checked here instead, and the reader is shown
// it empty; the few kept ones are taken from the text afterwards.
constexpr std::size_t long_string_bytes = 4096;

// A long string's content, between its quotes.
struct Span {
    std::size_t begin;
    std::size_t end;
};

// The long strings of a text in order, and the reader's way through them.
struct LongStrings {
    std::vector<Span> spans;
    std::size_t next = 0;              // the first span the reader has not reached
    const Span* last_skipped = nullptr;  // the span just passed over, until its string is taken
};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The UTF-16 code unit whose four hex digits start at `pos`, if they are four.
std::optional<unsigned> hex_unit(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        if (!is_hex(text[i])) return std::nullopt;
        const char c = text[i];
        unit = unit * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return unit;
}

// Whether a string's content is what the reader accepts: no control
// character, well-formed UTF-8, known escapes, and UTF-16 escapes with
// every surrogate in a pair.
bool is_valid_string_content(std::string_view content) {
    std::size_t pos = 0;
    while (pos < content.size()) {
        const auto c = static_cast<unsigned char>(content[pos]);
        if (c < 0x20) return false;
        if (c >= 0x80) {
            if (utf8::decode(content, pos) < 0) return false;
            continue;
        }
        if (c != '\\') {
            ++pos;
            continue;
        }
        if (pos + 1 >= content.size()) return false;
        const char escaped = content[pos + 1];
        if (std::string_view("\"\\/bfnrt").find(escaped) != std::string_view::npos) {
            pos += 2;
            continue;
        }
        if (escaped != 'u') return false;
        const auto unit = hex_unit(content, pos + 2);
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
        pos += 6;
        if (*unit < 0xD800 || *unit > 0xDBFF) continue;
        if (content.substr(pos, 2) != "\\u") return false;
        const auto low = hex_unit(content, pos + 2);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
        pos += 6;
    }
    return true;
}

Failure string_failure(std::size_t quote, std::string_view why) {
    return fail("syntax error at byte " + std::to_string(quote + 1) + ": " + std::string(why));
}

// The strings of `text` longer than long_string_bytes, each checked; brackets
// and quotes inside strings are told apart as find_excess_nesting does. An
// unterminated long string fails here, so the reader never scans it.
Result<std::vector<Span>> find_long_strings(std::string_view text) {
    std::vector<Span> spans;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t quote = text.find('"', pos);
        if (quote == std::string_view::npos) return spans;
        std::size_t end = quote + 1;
        for (;;) {
            end = text.find_first_of("\"\\", end);
            if (end == std::string_view::npos || text[end] == '"') break;
            end += 2;  // an escape and the character it escapes
            if (end > text.size()) end = std::string_view::npos;
            if (end == std::string_view::npos) break;
        }
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - (quote + 1);
        if (length > long_string_bytes) {
            if (end == std::string_view::npos) return string_failure(quote, "unterminated string");
            if (!is_valid_string_content(text.substr(quote + 1, length))) return string_failure(quote, "invalid string");
            spans.push_back({quote + 1, end});
        }
        if (end == std::string_view::npos) return spans;
        pos = end + 1;
    }
}

// Walks the text for the reader, jumping over the content of each long
// string: the reader sees "" there.
class SkippingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    SkippingIterator(std::string_view text, std::size_t pos, LongStrings* strings)
        : m_text(text.data()), m_pos(pos), m_strings(strings) {}

    reference operator*() const { return m_text[m_pos]; }
    SkippingIterator& operator++() {
        ++m_pos;
        LongStrings& strings = *m_strings;
        if (strings.next < strings.spans.size() && strings.spans[strings.next].begin == m_pos) {
            strings.last_skipped = &strings.spans[strings.next++];
            m_pos = strings.last_skipped->end;
        }
        return *this;
    }
    SkippingIterator operator++(int) {
        SkippingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const SkippingIterator& other) const { return m_pos == other.m_pos; }
    bool operator!=(const SkippingIterator& other) const { return m_pos != other.m_pos; }

private:
    const char* m_text;
    std::size_t m_pos;
    LongStrings* m_strings;
};

// A long string's value, read from the text: its escapes by the reader itself.
std::string long_string_value(std::string_view text, const Span& span) {
    const std::string_view content = text.substr(span.begin, span.end - span.begin);
    if (content.find('\\') == std::string_view::npos) return std::string(content);
    return Json::parse(text.substr(span.begin - 1, content.size() + 2)).get<std::string>();
}

// Builds the document from the reader's events and keeps only the members its
// caller reads (all of them when `read_members` is null); a dropped member's
// value is passed over without being built. The reader's own builder inserts
// each member by searching the object's earlier names, which turns an object
// of a million names into hours of work; here a member is appended after a
// hash lookup (all members kept) or a search of the few kept ones, so the time
// is linear in the text.
class MemberKeepingBuilder {
public:
    MemberKeepingBuilder(Json& root, const Members* read_members, RepeatedMember on_repeat, std::string_view text = {},
                         LongStrings* long_strings = nullptr)
        : m_root(root), m_read_members(read_members), m_on_repeat(on_repeat), m_text(text), m_long_strings(long_strings) {}

    // The first repeated member name that rejected the document, if any.
    const std::string& repeated() const { return m_repeated; }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
    bool string(std::string& value) {
        const Span* skipped = take_skipped();
        if (skips_value()) return true;
        if (skipped) return put(Json(long_string_value(m_text, *skipped)));
        return put(Json(std::move(value)));
    }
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
        // A long name is none the caller reads: its member is dropped.
        const bool long_name = take_skipped() != nullptr;
        if (m_skip_depth > 0) return true;
        if (long_name || !keeps(name)) {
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
    // The long string the reader has just passed over, if the string it
    // reports is one.
    const Span* take_skipped() {
        if (!m_long_strings) return nullptr;
        return std::exchange(m_long_strings->last_skipped, nullptr);
    }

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
    std::string_view m_text;
    LongStrings* m_long_strings;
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
        // The reader stops early only when the builder refuses a repeat.
        const auto repeated = [](const MemberKeepingBuilder& builder) {
            return fail("duplicate field `" + builder.repeated() + "`");
        };
        if (!read_members) {
            MemberKeepingBuilder builder(value, read_members, on_repeat);
            if (!Json::sax_parse(text.begin(), text.end(), &builder)) return repeated(builder);
            return value;
        }
        auto spans = find_long_strings(text);
        if (!spans) return spans.failure();
        LongStrings long_strings{std::move(*spans)};
        MemberKeepingBuilder builder(value, read_members, on_repeat, text, &long_strings);
        const SkippingIterator begin(text, 0, &long_strings);
        const SkippingIterator end(text, text.size(), &long_strings);
        if (!Json::sax_parse(begin, end, &builder)) return repeated(builder);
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
