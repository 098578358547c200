#pragma once
// The WebView2 transport of the page bridge (page_scripts.hpp): reading a
// call, writing answers and batches, and which document a call comes from.
// Pure logic; DocumentPages is main-thread state of one web view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/page_queue.hpp"

namespace orlix::shell {

struct BridgeCall {
    std::string document;  // the calling document's random text
    std::uint64_t id = 0;  // the document's number for this call
    std::string cmd;
    Json args;             // an object unless the page sent something else
};

// Reads {"doc":D,"id":N,"cmd":C,"args":A} ("args" optional, {} then). D is
// 1 to 64 lower-case hex digits, N a positive integer. Fails with
// "malformed call" otherwise.
Result<BridgeCall> parse_bridge_call(std::string_view text);

// {"doc":D,"reply":N,"ok":<result>} or {"doc":D,"reply":N,"err":"<text>"};
// `outcome` holds the result's compact JSON text.
std::string reply_message(std::string_view document, std::uint64_t id, const Result<std::string>& outcome);

// {"doc":D,"batch":[[callback,message],...]}
std::string batch_message(std::string_view document, const PageQueue::Batch& batch);

// The documents one web view has shown, each a page for the app. A call from
// a document not seen before makes it the shown page; the one shown before is
// retired, as is the shown one when the view reports a new document loading.
// A retired document never gets a page again, so a late call from a page that
// has gone is refused and its answers go nowhere.
class DocumentPages {
public:
    struct Admission {
        modules::PageId page;
        modules::PageId replaced;  // the page this document took over from; 0 for none
    };

    // The page of `document`; none when it was retired.
    std::optional<Admission> admit(std::string_view document);

    // A new document is loading in the view: the shown one is retired.
    // Returns its page, 0 when none was shown.
    modules::PageId document_changed();

    // The shown page and its document; 0 and "" when none.
    modules::PageId shown_page() const { return m_page; }
    const std::string& shown_document() const { return m_document; }

private:
    std::string m_document;
    modules::PageId m_page = 0;
    modules::PageId m_next_page = 1;
    std::vector<std::string> m_retired;
};

}  // namespace orlix::shell
