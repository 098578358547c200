/*
 * Checks and unpacks calls arriving as JSON text, builds the JSON for answers and batches, and
 * maps document texts to page numbers. Outgoing messages begin with the document they are meant
 * for. The page bookkeeping keeps one shown document and a list of retired ones, which decides
 * whether a call is admitted.
 */
#include "shell/web_messages.hpp"

#include <algorithm>

namespace orlix::shell {
namespace {

bool is_document_text(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Leaves the object open; the callers append their members and the closing brace.
std::string opening(std::string_view document) { return "{\"doc\":" + to_compact_json(Json(std::string(document))); }

}  // namespace

Result<BridgeCall> parse_bridge_call(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) return fail("malformed call");
    Json& call = *parsed;
    const auto doc = call.find("doc");
    const auto id = call.find("id");
    const auto cmd = call.find("cmd");
    // The type test must come before get_ref, which throws when the value isn't a string.
    if (doc == call.end() || !doc->is_string() || !is_document_text(doc->get_ref<const std::string&>())) {
        return fail("malformed call");
    }
    // -1, 1.5, "1" and 0 are all refused.
    if (id == call.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) return fail("malformed call");
    if (cmd == call.end() || !cmd->is_string()) return fail("malformed call");
    BridgeCall result;
    result.document = doc->get<std::string>();
    result.id = id->get<std::uint64_t>();
    result.cmd = cmd->get<std::string>();
    const auto args = call.find("args");
    // Moved out of the parsed tree, which isn't used afterwards. An explicit null stays null; only
    // a missing member becomes {}.
    result.args = args == call.end() ? Json::object() : std::move(*args);
    return result;
}

std::string reply_message(std::string_view document, std::uint64_t id, const Result<std::string>& outcome) {
    std::string message = opening(document) + ",\"reply\":" + std::to_string(id);
    // The result is spliced in as it stands, since it is JSON already, while the error is plain
    // text and has to be encoded.
    if (outcome) return message + ",\"ok\":" + outcome.value() + "}";
    return message + ",\"err\":" + to_compact_json(Json(outcome.error())) + "}";
}

std::string batch_message(std::string_view document, const PageQueue::Batch& batch) {
    std::string message = opening(document) + ",\"batch\":[";
    bool first = true;
    for (const auto& [callback, json] : batch) {
        if (!first) message.push_back(',');
        first = false;
        message.append("[").append(std::to_string(callback)).append(",").append(*json).append("]");
    }
    return message + "]}";
}

// Starting fresh, "a1" gets page 1 with 0 replaced, and the same again on a repeat; "b2" then gets
// page 2 replacing 1, after which "a1" is refused.
std::optional<DocumentPages::Admission> DocumentPages::admit(std::string_view document) {
    if (std::find(m_retired.begin(), m_retired.end(), document) != m_retired.end()) return std::nullopt;
    if (!m_document.empty() && m_document == document) return Admission{m_page, 0};
    // Must run before the new document is stored, as it retires whatever `m_document` holds.
    const modules::PageId replaced = document_changed();
    m_document = std::string(document);
    m_page = m_next_page++;
    return Admission{m_page, replaced};
}

modules::PageId DocumentPages::document_changed() {
    const modules::PageId gone = m_page;
    // Nothing is retired when no document is shown, so a second call in a row just returns 0.
    // `m_next_page` is left alone, so page numbers aren't handed out twice.
    if (!m_document.empty()) m_retired.push_back(std::move(m_document));
    // A moved-from string has unspecified content, and empty is what marks "none shown".
    m_document.clear();
    m_page = 0;
    return gone;
}

}  // namespace orlix::shell
