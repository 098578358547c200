// The platform-neutral half of the WebView2 host: assets by full URL, the
// bridge's web messages and the documents a view has shown. Built and run
// here because it needs no WebView2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/asset_response.hpp"
#include "shell/navigation.hpp"
#include "shell/page_queue.hpp"
#include "shell/page_scripts.hpp"
#include "shell/web_messages.hpp"

namespace orlix::shell {
namespace {

TEST(HttpOrigin, OnlyTheLocalOriginIsShown) {
    for (const char* allowed : {"http://orlix.localhost/", "http://orlix.localhost", "http://orlix.localhost/index.html#/x",
                                "http://orlix.localhost/?q=1"}) {
        EXPECT_TRUE(is_within_origin(http_app_origin, allowed)) << allowed;
    }
    // The comparison is on text, not on a parsed URL: ":80" is refused although it is the default
    // port for http, and so is the upper-case spelling. With "@", the origin's text would be mere
    // user info in front of another host.
    for (const char* refused : {"https://orlix.localhost/", "http://orlix.localhost.evil.example/", "http://orlix.localhost:80/",
                                "http://orlix.localhost@evil.example/", "http://evil.example/http://orlix.localhost/",
                                "about:blank", "", "HTTP://ORLIX.LOCALHOST/"}) {
        EXPECT_FALSE(is_within_origin(http_app_origin, refused)) << refused;
    }
}

// Covers the path from a full URL to an answer: the origin is checked, the query and fragment are
// dropped, "/" becomes "/index.html", and the rest is looked up in the table. A foreign origin
// gets the same 404 as an unknown path, even when its path names a real asset.
TEST(AssetResponse, ServesThePageItsScriptAndStyleWithTheirTypes) {
    const AssetTable assets(embedded_assets());
    struct Case {
        const char* uri;
        int status;
        const char* type;
        const char* asset;  // whose bytes the body must be; null for none
    };
    // "/../index.html" is not normalised to the index page; it is simply a path the table does not
    // have.
    const std::vector<Case> cases{
        {"http://orlix.localhost/", 200, "text/html", "/index.html"},
        {"http://orlix.localhost/index.html", 200, "text/html", "/index.html"},
        {"http://orlix.localhost/index.html?x=1#top", 200, "text/html", "/index.html"},
        {"http://orlix.localhost/assets/page.js", 200, "text/javascript", "/assets/page.js"},
        {"http://orlix.localhost/assets/page.css", 200, "text/css", "/assets/page.css"},
        {"http://orlix.localhost/missing.js", 404, "text/plain", nullptr},
        {"http://orlix.localhost/assets/", 404, "text/plain", nullptr},
        {"http://orlix.localhost/../index.html", 404, "text/plain", nullptr},
        {"http://other.example/index.html", 404, "text/plain", nullptr},
        {"http://orlix.localhost.evil.example/index.html", 404, "text/plain", nullptr},
    };
    for (const auto& c : cases) {
        const AssetResponse response = respond_with_asset(assets, http_app_origin, c.uri);
        EXPECT_EQ(response.status, c.status) << c.uri;
        EXPECT_EQ(response.content_type, c.type) << c.uri;
        if (c.asset) {
            // The body holds the decompressed bytes, so the response needs no Content-Encoding
            // header.
            EXPECT_EQ(response.body, *decompress(*assets.find(c.asset))) << c.uri;
        }
    }
}

// An asset that is in the table but cannot be decoded answers 500, which sets it apart from the
// 404 for an unknown path. The body repeats the error text from decompress, with the asset's path
// in it.
TEST(AssetResponse, DamagedAssetAnswers500WithTheDecodersText) {
    static const unsigned char garbage[] = {0xff, 0x00, 0x12};
    const EmbeddedAsset damaged[] = {{"/index.html", garbage, 400}};
    const AssetResponse response = respond_with_asset(AssetTable(damaged), http_app_origin, "http://orlix.localhost/");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "embedded asset /index.html is damaged");
}

// The page's module scripts are its own origin's: no other origin may read an asset.
TEST(AssetResponse, HeadersNameTheTypeAndOpenTheAssetsToNoOtherOrigin) {
    // Comparing the whole header text means that any further header, such as
    // Access-Control-Allow-Origin, fails the test. Error answers are held to the same rule.
    EXPECT_EQ(response_headers({200, "OK", "text/javascript", "x"}), "Content-Type: text/javascript");
    EXPECT_EQ(response_headers({404, "Not Found", "text/plain", "Not Found"}), "Content-Type: text/plain");
}

TEST(BridgeCall, ReadsWellFormedCalls) {
    // In the raw string, "C:\\g" is JSON for a path with one backslash. Writing the arguments out
    // again must restore the escape, which shows that they were parsed and not cut from the text.
    auto call = parse_bridge_call(R"({"doc":"0a1f","id":7,"cmd":"check_version","args":{"installDir":"C:\\g"}})");
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call->document, "0a1f");
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->cmd, "check_version");
    EXPECT_EQ(to_compact_json(call->args), R"({"installDir":"C:\\g"})");

    // A call without "args" gets an empty object, so a command sees the same thing whether the
    // page left them out or sent {}.
    auto no_args = parse_bridge_call(R"({"doc":"ab","id":1,"cmd":"load_token"})");
    ASSERT_TRUE(no_args.ok());
    EXPECT_EQ(to_compact_json(no_args->args), "{}");
    // Arguments of the wrong kind are the command's to refuse, not the transport's.
    auto odd_args = parse_bridge_call(R"({"doc":"ab","id":1,"cmd":"login","args":[1]})");
    ASSERT_TRUE(odd_args.ok());
    EXPECT_EQ(to_compact_json(odd_args->args), "[1]");
}

TEST(BridgeCall, RefusesMalformedOnes) {
    // A document name must be non-empty lower-case hex, and 65 digits are too many. The id must be
    // a positive whole number given as a JSON number, and the command must be a string.
    for (const char* text : {
             "", "null", "[]", "\"text\"", "{",
             R"({"id":1,"cmd":"x"})",                                  // no document
             R"({"doc":"","id":1,"cmd":"x"})",                         // empty document
             R"({"doc":"AB","id":1,"cmd":"x"})",                       // not lower-case hex
             R"({"doc":"a\"b","id":1,"cmd":"x"})",
             R"({"doc":"00000000000000000000000000000000000000000000000000000000000000000","id":1,"cmd":"x"})",  // 65 digits
             R"({"doc":"ab","cmd":"x"})",                              // no id
             R"({"doc":"ab","id":0,"cmd":"x"})",
             R"({"doc":"ab","id":-1,"cmd":"x"})",
             R"({"doc":"ab","id":1.5,"cmd":"x"})",
             R"({"doc":"ab","id":"1","cmd":"x"})",
             R"({"doc":"ab","id":1})",                                 // no command
             R"({"doc":"ab","id":1,"cmd":5})",
         }) {
        auto call = parse_bridge_call(text);
        // ASSERT and not EXPECT, because a call that was accepted has no error text for the next
        // line to compare.
        ASSERT_FALSE(call.ok()) << text;
        EXPECT_EQ(call.error(), "malformed call") << text;
    }
}

TEST(BridgeMessages, AnswersAndBatchesNameTheirDocument) {
    // A success value is already JSON and goes in as it stands, so the string "null" in the next
    // case becomes a bare null. An error is plain text and is quoted and escaped, as the quotes
    // and the line break in the third case show.
    EXPECT_EQ(reply_message("ab", 3, Result<std::string>(std::string(R"({"status":"up_to_date"})"))),
              R"({"doc":"ab","reply":3,"ok":{"status":"up_to_date"}})");
    EXPECT_EQ(reply_message("ab", 4, Result<std::string>(std::string("null"))), R"({"doc":"ab","reply":4,"ok":null})");
    EXPECT_EQ(reply_message("ab", 5, Result<std::string>(fail("Command \"x\" not found\n"))),
              R"({"doc":"ab","reply":5,"err":"Command \"x\" not found\n"})");

    // The batch holds pointers to these texts and not copies, so they are named variables that
    // outlive the call.
    const std::string first = R"({"event":"update_progress","id":1,"payload":{"phase":"done"}})";
    const std::string second = "null";
    EXPECT_EQ(batch_message("ab", {{2, &first}, {9, &second}}),
              R"({"doc":"ab","batch":[[2,{"event":"update_progress","id":1,"payload":{"phase":"done"}}],[9,null]]})");
}

TEST(PageQueue, BatchesReachTheHostAsTheyAre) {
    // The counterpart of drain for a host that builds its own messages: the callback gets the
    // numbers and payloads instead of a finished script. Numbers 7 and 8 share a batch because
    // batches are kept per page, and the task puts the later 7 into a batch of its own.
    PageQueue queue;
    queue.push_message(1, 7, "1");
    queue.push_message(1, 8, "2");
    std::vector<std::string> log;
    queue.push_task([&] { log.push_back("reply"); });
    queue.push_message(1, 7, "3");
    queue.drain_batches([&](modules::PageId page, const PageQueue::Batch& batch) {
        EXPECT_EQ(page, 1u);
        log.push_back(batch_message("d", batch));
    });
    EXPECT_EQ(log, (std::vector<std::string>{R"({"doc":"d","batch":[[7,1],[8,2]]})", "reply", R"({"doc":"d","batch":[[7,3]]})"}));
}

TEST(DocumentPages, EachDocumentIsOnePageAndGoneOnesStayGone) {
    DocumentPages pages;
    // Page 0 stands for "no page", both here and in `replaced`, so an admitted document never gets
    // it.
    EXPECT_EQ(pages.shown_page(), 0u);

    auto first = pages.admit("aa");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->replaced, 0u);
    const modules::PageId page_a = first->page;
    EXPECT_NE(page_a, 0u);
    // Admitting the shown document again changes nothing and gives the same page, so every call
    // can go through admit.
    EXPECT_EQ(pages.admit("aa")->page, page_a);
    EXPECT_EQ(pages.shown_document(), "aa");

    // The view reports a new document: "aa" is retired.
    EXPECT_EQ(pages.document_changed(), page_a);
    EXPECT_EQ(pages.shown_page(), 0u);
    EXPECT_FALSE(pages.admit("aa")) << "a late call of a gone document";
    auto second = pages.admit("bb");
    ASSERT_TRUE(second);
    // Nothing is replaced because document_changed has already retired "aa" and returned its page.
    // Each retired page is thus reported once, either there or through `replaced`.
    EXPECT_EQ(second->replaced, 0u);
    EXPECT_NE(second->page, page_a);

    // A document the view did not report takes over from the shown one.
    auto third = pages.admit("cc");
    ASSERT_TRUE(third);
    // Here admit itself retires "bb" and reports its page, so the caller can still let go of what
    // belongs to it. From then on "bb" is refused just as "aa" was.
    EXPECT_EQ(third->replaced, second->page);
    EXPECT_FALSE(pages.admit("bb"));
    EXPECT_EQ(pages.shown_document(), "cc");
    EXPECT_EQ(pages.document_changed(), third->page);
    EXPECT_EQ(pages.document_changed(), 0u) << "nothing shown, nothing retired";
}

TEST(PageScripts, TheWebView2BridgeTalksThroughChromeWebview) {
    // Each script must name its own host's message object and not the other's, since a page has
    // only the one its web view provides. The search for TRANSPORT would find a placeholder left
    // unfilled.
    const std::string webview2 = bridge_script("https://a.example", Transport::WebView2);
    EXPECT_NE(webview2.find("window.chrome.webview"), std::string::npos);
    EXPECT_EQ(webview2.find("messageHandlers"), std::string::npos);
    EXPECT_EQ(webview2.find("TRANSPORT"), std::string::npos);
    // Leaving out the transport selects the WebKit bridge.
    const std::string webkit = bridge_script("https://a.example");
    EXPECT_NE(webkit.find("window.webkit.messageHandlers.orlix"), std::string::npos);
    EXPECT_EQ(webkit.find("chrome.webview"), std::string::npos);
}

}  // namespace
}  // namespace orlix::shell
