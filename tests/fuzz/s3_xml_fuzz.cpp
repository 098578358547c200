// libFuzzer target: a store's XML answers. The input is up to eight
// NUL-separated bodies: pages of one listing, followed as the tool follows
// them, and the first also read as an error body. Properties:
// - the listing's keys are the pages' keys in order, and it ends with a text
//   that names the store when a page cannot be followed;
// - an error body gives a text of the tool's form whatever it holds;
// - keys written into a page (escaped as XML, or url-encoded as the page
//   then says) read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "tools/publish/stores/s3_client.hpp"

using namespace orlix;
using namespace orlix::publish;
using orlix::fuzz::require;

namespace {

constexpr std::size_t max_pages = 8;

std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string page_of(const std::vector<std::string>& keys, bool url_encoded) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>b</Name>";
    if (url_encoded) xml += "<EncodingType>url</EncodingType>";
    xml += "<IsTruncated>false</IsTruncated>";
    for (const auto& key : keys) {
        xml += "<Contents><Key>" + (url_encoded ? s3_encoded(key, true) : xml_escaped(key)) + "</Key><Size>1</Size></Contents>";
    }
    return xml + "</ListBucketResult>";
}

void check_listing(const std::vector<std::string_view>& pages) {
    std::vector<std::string> expected;
    bool readable = true;
    std::size_t fetched = 0;
    const auto fetch = [&](const std::optional<std::string>& token) -> Result<std::string> {
        require(token.has_value() == (fetched > 0), "only the first page is asked for without a token");
        if (fetched == pages.size()) return fail("no more pages");
        const std::string_view xml = pages[fetched++];
        const auto page = parse_list_page(xml);
        if (page) {
            expected.insert(expected.end(), page->keys.begin(), page->keys.end());
            if (page->next_token) require(!page->next_token->empty(), "a next token is never empty");
        } else {
            readable = false;
        }
        return std::string(xml);
    };
    const auto keys = list_every_key(fetch, "s3://bucket/prefix");
    if (keys) {
        require(readable && *keys == expected, "the listing is its pages' keys in order");
    } else if (keys.error() != "no more pages") {
        require(keys.error().starts_with("The listing of s3://bucket/prefix cannot be read: ") && keys.error().ends_with("."),
                "a broken listing says so");
    }
}

std::vector<std::string> keys_from(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start < text.size() && keys.size() < 16) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) keys.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto pages = fuzz::split_input(data, size, max_pages);
    while (pages.size() > 1 && pages.back().empty()) pages.pop_back();
    check_listing(pages);

    const S3Client client(S3Config{"http://127.0.0.1:9000", "us-east-1", "bucket", "prefix", "key", "secret"}, net::ClientOptions{});
    S3Reply reply;
    reply.status = 403;
    reply.body = std::string(pages[0]);
    const std::string text = client.answer_text(reply, "PUT", "catalogue.json");
    require(text.starts_with("The store answered 403") && text.ends_with(" to PUT s3://bucket/prefix/catalogue.json."),
            "an error body gives a text of the tool's form");
    (void)xml_elements(pages[0], "Upload");
    (void)xml_values(pages[0], "UploadId");

    const auto keys = keys_from(pages[0]);
    for (const bool url_encoded : {false, true}) {
        const auto page = parse_list_page(page_of(keys, url_encoded));
        require(page.ok() && page->keys == keys && !page->next_token, "keys written into a page read back the same");
    }
    return 0;
}
