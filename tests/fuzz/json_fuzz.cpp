// libFuzzer target: any bytes as a JSON document, read whole and read as the
// catalogue and the account client read it (only some names kept, long
// strings passed over). The readings differ only for what every strict caller
// refuses first (json_text_check.hpp: a NUL ends the whole reading's input,
// not the keeping one's), so the comparisons leave such texts out.
// Properties:
// - a document written compact reads back equal;
// - where the whole reading succeeds, the keeping one gives the same document
//   without the members it drops (with either rule for repeats);
// - where the whole reading fails for anything but a repeated name, the
//   keeping one fails too.
#include <cstddef>
#include <cstdint>

#include "base/json.hpp"
#include "base/json_text_check.hpp"
#include "fuzz_support.hpp"

using namespace orlix;
using orlix::fuzz::require;

namespace {

constexpr auto kept_names = {std::string_view("a"), std::string_view("version"), std::string_view("versions"),
                             std::string_view("type")};

bool is_kept(const std::string& name) {
    for (const auto kept : kept_names) {
        if (name == kept) return true;
    }
    return false;
}

// The document as a reader that keeps only kept_names, at any depth, sees it.
Json without_dropped(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(without_dropped(item));
        return out;
    }
    if (!value.is_object()) return value;
    Json out = Json::object();
    for (const auto& [name, member] : value.items()) {
        if (is_kept(name)) out[name] = without_dropped(member);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto whole = parse_json(text);
    const auto rejecting = parse_json(text, kept_names, RepeatedMember::Reject);
    const auto keeping_last = parse_json(text, kept_names, RepeatedMember::KeepLast);
    const bool strict_callers_read_it = !find_non_json_byte(text);
    if (!whole) {
        require(!whole.error().empty(), "a refusal says why");
        if (strict_callers_read_it && !whole.error().starts_with("duplicate field `")) {
            require(!rejecting.ok() && !keeping_last.ok(), "text the reader refuses is refused however it is read");
        }
        return 0;
    }
    const std::string written = to_compact_json(*whole);
    const auto again = parse_json(written);
    require(again.ok() && *again == *whole, "a document written compact reads back equal");
    require(to_compact_json(*again) == written, "writing is stable");

    if (!strict_callers_read_it) return 0;
    const Json expected = without_dropped(*whole);
    require(rejecting.ok() && *rejecting == expected, "the keeping reader gives the document's kept members");
    require(keeping_last.ok() && *keeping_last == expected, "with no repeats, keeping the last changes nothing");
    return 0;
}
