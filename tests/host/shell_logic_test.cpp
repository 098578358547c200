// The window host's GTK-free logic: asset table, navigation rules, the page
// queue's batching and ordering, the bootstrap script.

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/navigation.hpp"
#include "shell/page_queue.hpp"
#include "shell/page_scripts.hpp"

namespace orlix::shell {
namespace {

// The lookup takes the path exactly as stored: a prefix, a missing leading slash and a bare "/"
// each find nothing. Turning "/" into the index page is left to respond_with_asset.
TEST(EmbeddedAssets, CarryTheTestPageCompressed) {
    const AssetTable assets(embedded_assets());
    for (const char* path : {"/index.html", "/assets/page.js", "/assets/page.css"}) {
        const EmbeddedAsset* asset = assets.find(path);
        ASSERT_NE(asset, nullptr) << path;
        auto bytes = decompress(*asset);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        EXPECT_EQ(bytes->size(), asset->size);
    }
    // Dereferencing unchecked works here because the ASSERTs in the loop have already ended the
    // test if this path is missing or does not decompress.
    auto page = decompress(*assets.find("/index.html"));
    EXPECT_NE(page->find("<title>Orlix</title>"), std::string::npos);
    EXPECT_EQ(assets.find("/index.htm"), nullptr);
    EXPECT_EQ(assets.find("index.html"), nullptr);
    EXPECT_EQ(assets.find("/"), nullptr);
}

TEST(EmbeddedAssets, DamagedOrMisSizedStreamsFail) {
    const std::string text = "<!doctype html><title>x</title>";
    std::vector<unsigned char> compressed(BrotliEncoderMaxCompressedSize(text.size()));
    // In and out parameter: the encoder reads the buffer's capacity from it and writes back the
    // bytes used. Without the resize below, the unused tail would count as part of the stream.
    std::size_t length = compressed.size();
    ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &length, compressed.data()));
    compressed.resize(length);

    EXPECT_EQ(*decompress({"/x.html", compressed, text.size()}), text);
    // The stream itself is intact, but it yields 31 bytes where 32 are stated, so the stated size
    // has to be checked as well as the decoding.
    auto wrong_size = decompress({"/x.html", compressed, text.size() + 1});
    ASSERT_FALSE(wrong_size.ok());
    EXPECT_EQ(wrong_size.error(), "embedded asset /x.html is damaged");
    auto truncated = decompress({"/x.html", std::span(compressed).first(compressed.size() / 2), text.size()});
    EXPECT_FALSE(truncated.ok());
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
    // In "/assets.d/README" the only dot belongs to the directory, so the extension has to be
    // sought after the last slash. Unknown and absent extensions share the octet-stream fallback.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/index.html", "text/html"},          {"/assets/index-CLlr-7A0.js", "text/javascript"},
        {"/assets/index-B6aZJeOa.css", "text/css"}, {"/logo.svg", "image/svg+xml"},
        {"/font.woff2", "font/woff2"},         {"/data.bin", "application/octet-stream"},
        {"/assets.d/README", "application/octet-stream"}, {"/noext", "application/octet-stream"}};
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Navigation, OnlyTheApplicationsOriginIsShown) {
    for (const char* allowed : {"orlix://localhost/index.html", "orlix://localhost/", "orlix://localhost",
                                "orlix://localhost/index.html#/settings"}) {
        EXPECT_TRUE(is_app_uri(allowed)) << allowed;
    }
    for (const char* refused : {"https://orlix.example/", "orlix://localhost.evil/index.html", "orlix://localhostx/",
                                "orlix://other/index.html", "about:blank", "file:///etc/passwd", "", "ORLIX://localhost/"}) {
        EXPECT_FALSE(is_app_uri(refused)) << refused;
    }
}

TEST(Navigation, HostsOfTheConfiguredServices) {
    EXPECT_EQ(host_of("https://127.0.0.1:8443"), "127.0.0.1");
    EXPECT_EQ(host_of("https://news.orlix.example/api/news?x=1"), "news.orlix.example");
    EXPECT_EQ(host_of("https://user@host.example:1/"), "host.example");
    EXPECT_EQ(host_of("https://[::1]:8443/update.json"), "::1");
    EXPECT_EQ(host_of("not a url"), "");
    // The first two differ only in port and so give one host; "bad" has no host and adds no empty
    // entry.
    EXPECT_EQ(distinct_hosts({"https://127.0.0.1:8443", "https://127.0.0.1:8444", "https://cdn.example/x", "bad"}),
              (std::vector<std::string>{"127.0.0.1", "cdn.example"}));
}

TEST(PageQueue, WakesOnceAndBatchesEachPageInOrder) {
    PageQueue queue;
    // Only the push that finds the queue empty answers Yes, so the host is woken once for however
    // many items follow before the drain.
    EXPECT_EQ(queue.push_message(1, 7, "{\"n\":1}"), PageQueue::Wake::Yes);
    EXPECT_EQ(queue.push_message(2, 3, "{\"n\":2}"), PageQueue::Wake::No);
    EXPECT_EQ(queue.push_message(1, 7, "{\"n\":3}"), PageQueue::Wake::No);
    std::vector<std::string> log;
    EXPECT_EQ(queue.push_task([&] { log.push_back("reply"); }), PageQueue::Wake::No);
    EXPECT_EQ(queue.push_message(1, 8, "{\"n\":4}"), PageQueue::Wake::No);

    // Five pushes become four log entries. Page 1's first two messages share a script although
    // page 2's came between them, while the task closes the open batches, so message 4 cannot
    // overtake the reply. The count returned is of items pushed, not of scripts run.
    const auto handled = queue.drain([&](modules::PageId page, const std::string& script) {
        log.push_back(std::to_string(page) + ":" + script);
    });
    EXPECT_EQ(handled, 5u);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "1:window.__ORLIX_DELIVER__&&window.__ORLIX_DELIVER__([[7,{\"n\":1}],[7,{\"n\":3}]]);",
                       "2:window.__ORLIX_DELIVER__&&window.__ORLIX_DELIVER__([[3,{\"n\":2}]]);",
                       "reply",
                       "1:window.__ORLIX_DELIVER__&&window.__ORLIX_DELIVER__([[8,{\"n\":4}]]);",
                   }));
    // Drained: the next push wakes again.
    EXPECT_EQ(queue.push_message(1, 7, "null"), PageQueue::Wake::Yes);
}

TEST(PageScripts, BootstrapCarriesTheAccountUrlAsAStringLiteral) {
    // The URL mixes characters that are awkward in a script. Only the double quote would end the
    // literal, and only it gains a backslash; the rest must come through unchanged. The second
    // check shows that the template's placeholder was replaced.
    const std::string script = bridge_script("https://a.example/\"'</script>\u2028");
    EXPECT_NE(script.find("accountUrl: \"https://a.example/\\\"'</script>\u2028\""), std::string::npos) << script;
    EXPECT_EQ(script.find("ACCOUNT_URL"), std::string::npos);
}

}  // namespace
}  // namespace orlix::shell
