// The self-update check against real HTTPS endpoints.

#include "self_update/update_check.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "support/https_test_server.hpp"

namespace orlix::self_update {
namespace {

using test::HttpsTestServer;

// Serves update manifests from local HTTPS endpoints and checks what check_for_update makes of
// them. update_host answers fixed paths and can log the requests; config_for points the check at a
// list of endpoints with a fixed running version and platform key. The result has three forms: an
// error if no endpoint gave a usable answer, an empty value for no update, or the offered manifest
// with the chosen package. The tests therefore check ok() first, then has_value(), and read the
// log to see which endpoints were asked and in what order.
constexpr const char* newer_manifest =
    R"({"version":"0.2.0","notes":"n","pub_date":"2026-05-01T12:00:00Z",)"
    R"("platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"s"}}})";

// An answer for one path. With an empty body no content is set, as for the 204 reply.
struct Reply {
    int status = 200;
    std::string body;
};

// What the host was asked, recorded by the handlers themselves: they run
// before the reply goes out, so the log is complete when the check returns.
struct RequestLog {
    // The handlers run on the server's threads while the test runs on its own, so access to the
    // list goes through this lock.
    std::mutex mutex;
    std::vector<std::pair<std::string, httplib::Headers>> requests;

    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex);
        std::vector<std::string> result;
        for (const auto& request : requests) result.push_back(request.first);
        return result;
    }
};

// The log is held as a bare pointer by the handlers, so it has to outlive the server; the tests
// declare it first. Routes are looked up by path, so the order in which endpoints are tried comes
// from the configuration and not from this map. A path without a route leaves no entry in the log.
HttpsTestServer update_host(std::map<std::string, Reply> routes, RequestLog* log = nullptr) {
    return HttpsTestServer([routes, log](httplib::Server& server) {
        for (const auto& [path, reply] : routes) {
            server.Get(path, [reply, log](const httplib::Request& request, httplib::Response& response) {
                if (log) {
                    std::lock_guard lock(log->mutex);
                    log->requests.emplace_back(request.path, request.headers);
                }
                response.status = reply.status;
                if (!reply.body.empty()) response.set_content(reply.body, "application/json");
            });
        }
    });
}

UpdateConfig config_for(const HttpsTestServer& server, std::vector<std::string> endpoints, std::string running = "0.1.9") {
    // Starts from the server's settings so that the rest of the configuration fits this server,
    // then replaces what the tests need to control.
    UpdateConfig config = update_config(server.settings());
    config.endpoints = std::move(endpoints);
    config.running_version = std::move(running);
    // Fixed so that newer_manifest, which has just this one package, matches whatever keys the
    // build itself would use.
    config.platform_keys = {"linux-x86_64"};
    return config;
}

TEST(UpdateCheck, NewerVersionIsOfferedWithTheRequestHeadersSent) {
    RequestLog log;
    const auto server = update_host({{"/update.json", {200, newer_manifest}}}, &log);
    const auto result = check_for_update(config_for(server, {server.url() + "/update.json"}));
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result->has_value());
    // Two steps lead to the offer: the first star opens the result, the arrow opens the optional
    // inside it.
    EXPECT_EQ((*result)->manifest.version_text, "0.2.0");
    EXPECT_EQ((*result)->package.url, "https://127.0.0.1/p");

    ASSERT_EQ(log.requests.size(), 1u);
    const auto& headers = log.requests[0].second;
    EXPECT_EQ(headers.find("Accept")->second, "application/json");
    // The version in the header is the running one, here the default of config_for, not the
    // version on offer.
    EXPECT_EQ(headers.find("User-Agent")->second, "orlix-self-update/0.1.9");
}

TEST(UpdateCheck, VersionsThatAreNoUpdateAnswerNull) {
    struct Case {
        const char* published;
        const char* running;
        bool update;
    };
    // A pre-release sorts below its own release but above earlier ones: 0.2.0-beta.1 is no update
    // for 0.2.0, yet it is one for 0.1.9. An equal version is no update either.
    const Case cases[] = {
        {"0.1.9", "0.1.9", false},
        {"0.2.0-beta.1", "0.2.0", false},
        {"0.2.0-beta.1", "0.1.9", true},
    };
    for (const auto& c : cases) {
        const std::string body = std::string(R"({"version":")") + c.published +
                                 R"(","platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"s"}}})";
        const auto server = update_host({{"/update.json", {200, body}}});
        const auto result = check_for_update(config_for(server, {server.url() + "/update.json"}, c.running));
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->has_value(), c.update) << c.published << " against " << c.running;
    }
}

TEST(UpdateCheck, NoContentMeansNoUpdateAndStopsTheSearch) {
    RequestLog log;
    const auto server = update_host({{"/none", {204, ""}}, {"/update.json", {200, newer_manifest}}}, &log);
    // The second endpoint has a newer version, so asking it would change the result. The 204
    // counts as a valid answer and not as a failure, and the search ends there.
    const auto result = check_for_update(config_for(server, {server.url() + "/none", server.url() + "/update.json"}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(log.paths(), std::vector<std::string>{"/none"});
}

TEST(UpdateCheck, FailingEndpointsAreSkippedInOrder) {
    RequestLog log;
    // The 404 carries a body with version 9.0.0, which must not be used, since the status alone
    // rules the endpoint out. /broken answers 200, but its manifest is not valid.
    const auto server = update_host({{"/missing", {404, R"({"version":"9.0.0","url":"https://x/p","signature":"s"})"}},
                                     {"/broken", {200, R"({"version":"0.2"})"}},
                                     {"/update.json", {200, newer_manifest}}},
                                    &log);
    const auto result = check_for_update(config_for(
        server, {test::refused_url() + "/update.json", server.url() + "/missing", server.url() + "/broken", server.url() + "/update.json"}));
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->manifest.version_text, "0.2.0");
    // The first endpoint refuses the connection and so leaves no entry. The other three were asked
    // in the configured order, each after the one before had failed.
    EXPECT_EQ(log.paths(), (std::vector<std::string>{"/missing", "/broken", "/update.json"}));
}

TEST(UpdateCheck, PlainHttpEndpointIsRefusedWithoutARequest) {
    RequestLog log;
    const auto server = update_host({{"/update.json", {200, newer_manifest}}}, &log);
    // Dropping the five characters of "https" leaves "://" with host and port, so the address is
    // the same server's with only the scheme changed.
    const std::string plain = "http" + server.url().substr(5) + "/update.json";
    auto result = check_for_update(config_for(server, {plain}));
    ASSERT_FALSE(result.ok());
    // The reason names the scheme, so the endpoint was turned down for being http and not for a
    // failed connection.
    EXPECT_EQ(result.error(), "no update endpoint gave a valid manifest: update endpoint is not https: " + plain);
    EXPECT_TRUE(log.paths().empty());

    // The https endpoint after it is still asked.
    result = check_for_update(config_for(server, {plain, server.url() + "/update.json"}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->has_value());
}

TEST(UpdateCheck, RedirectToPlainHttpIsNotFollowed) {
    httplib::Server plain;
    int plain_requests = 0;
    plain.Get("/update.json", [&](const httplib::Request&, httplib::Response& response) {
        ++plain_requests;
        // The http target would answer with a valid, newer manifest. If the redirect were
        // followed, the check would succeed, so a failure means that it was not.
        response.set_content(newer_manifest, "application/json");
    });
    // Binding comes before listening so that the port is known in time to be written into the
    // redirect.
    const int port = plain.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { plain.listen_after_bind(); });
    const std::string target = "http://127.0.0.1:" + std::to_string(port) + "/update.json";
    HttpsTestServer server([&](httplib::Server& s) {
        s.Get("/update.json", [target](const httplib::Request&, httplib::Response& response) { response.set_redirect(target); });
    });

    const auto result = check_for_update(config_for(server, {server.url() + "/update.json"}));
    // Stopped and joined before the first assertion: a failed ASSERT leaves the function, and
    // destroying a thread that is still joinable ends the whole program. After the join the
    // counter can also be read without a lock, as nothing else writes to it.
    plain.stop();
    listener.join();
    ASSERT_FALSE(result.ok());
    // rfind with position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(result.error().rfind("no update endpoint gave a valid manifest: ", 0), 0u) << result.error();
    EXPECT_EQ(plain_requests, 0);
}

TEST(UpdateCheck, OversizedOrDeeplyNestedManifestIsRefused) {
    const std::string newer(newer_manifest);
    // Cuts off the closing brace and adds one more member. The padding alone is 1 MiB, so together
    // with the rest the body is over that size while still being well-formed JSON.
    const std::string padded = newer.substr(0, newer.size() - 1) + R"(,"padding":")" + std::string(1u << 20, 'x') + "\"}";
    // The outer object is level 1, so the 64 brackets reach level 65, one more than allowed.
    const std::string nested = newer.substr(0, newer.size() - 1) + R"(,"x":)" + std::string(64, '[') + std::string(64, ']') + "}";
    const auto server = update_host({{"/padded.json", {200, padded}}, {"/nested.json", {200, nested}}});
    const auto too_large = check_for_update(config_for(server, {server.url() + "/padded.json"}));
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error(), "no update endpoint gave a valid manifest: error decoding response body");
    const auto too_deep = check_for_update(config_for(server, {server.url() + "/nested.json"}));
    ASSERT_FALSE(too_deep.ok());
    // The position is the manifest without its last brace, plus 5 for the characters of ,"x": and
    // 64 for the brackets up to the one that goes too deep.
    EXPECT_EQ(too_deep.error(), "no update endpoint gave a valid manifest: invalid update manifest: syntax error at byte " +
                                    std::to_string(newer.size() - 1 + 5 + 64) + ": nesting deeper than 64 levels");
}

TEST(UpdateCheck, NoEndpointGivingAManifestFailsWithEachReason) {
    const auto server = update_host({{"/missing", {404, ""}}, {"/broken", {200, "<html>"}}});
    const auto result = check_for_update(config_for(server, {server.url() + "/missing", server.url() + "/broken"}));
    ASSERT_FALSE(result.ok());
    // The reasons are joined with a semicolon in the order of the endpoints. Only the start is
    // compared, so the parser's own wording for "<html>" stays open.
    EXPECT_EQ(result.error().rfind("no update endpoint gave a valid manifest: update endpoint " + server.url() +
                                       "/missing answered 404 Not Found; invalid update manifest: ",
                                   0),
              0u)
        << result.error();

    // An empty list is an error with its own reason. Reporting no update instead would hide that
    // nothing had been asked.
    const auto none = check_for_update(config_for(server, {}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no update endpoint gave a valid manifest: no endpoints are configured");
}

TEST(UpdateCheck, PlatformChoiceFromTheServedManifest) {
    // The order is the preference: the first key that the manifest has wins. The first case lists
    // the plain key first in the manifest and still expects the nsis package.
    const std::vector<std::string_view> windows_keys{"windows-x86_64-nsis", "windows-x86_64"};
    const auto own = platform_keys();
    const std::vector<std::string_view> build_keys(own.begin(), own.end());
    struct Case {
        const char* platforms;
        // A reference, so the key lists above have to live as long as the cases do.
        const std::vector<std::string_view>& keys;
        const char* chosen;   // nullptr: the check fails with `failure`
        const char* failure;
    };
    const Case cases[] = {
        {R"({"windows-x86_64":{"url":"https://h/b","signature":"s"},"windows-x86_64-nsis":{"url":"https://h/a","signature":"s"}})",
         windows_keys, "https://h/a", nullptr},
        {R"({"windows-x86_64":{"url":"https://h/b","signature":"s"}})", windows_keys, "https://h/b", nullptr},
        {R"({"linux-aarch64":{"url":"https://h/c","signature":"s"}})", windows_keys, nullptr,
         "the update manifest has no package for windows-x86_64-nsis, windows-x86_64"},
        // This (Linux) build's own keys: its executable only. A manifest with
        // only Windows installers has no package for it: no update, no banner.
        {R"({"windows-x86_64":{"url":"https://h/b","signature":"s"},"linux-x86_64":{"url":"https://h/l","signature":"s"}})",
         build_keys, "https://h/l", nullptr},
        {R"({"windows-x86_64":{"url":"https://h/b","signature":"s"},"windows-x86_64-nsis":{"url":"https://h/a","signature":"s"}})",
         build_keys, nullptr, "the update manifest has no package for linux-x86_64"},
        {R"({"windows-x86_64":{"url":"https://h/b","signature":"s"}})", build_keys, nullptr,
         "the update manifest has no package for linux-x86_64"},
        {R"({"darwin-x86_64":{"url":"https://h/d","signature":"s"}})", build_keys, nullptr,
         "the update manifest has no package for linux-x86_64"},
    };
    for (const auto& c : cases) {
        // 1.0.0 is newer than the default running version, so the version never decides here and
        // the outcome rests on the platform keys alone.
        const auto server = update_host({{"/update.json", {200, std::string(R"({"version":"1.0.0","platforms":)") + c.platforms + "}"}}});
        auto config = config_for(server, {server.url() + "/update.json"});
        // Replaces the single key set by config_for with the list of this case.
        config.platform_keys = c.keys;
        const auto result = check_for_update(config);
        if (!c.chosen) {
            ASSERT_FALSE(result.ok()) << c.platforms;
            EXPECT_EQ(result.error(), c.failure);
            continue;
        }
        // The second half is evaluated only if the first holds, so the result is not opened when
        // the check has failed.
        ASSERT_TRUE(result.ok() && result->has_value()) << c.platforms;
        EXPECT_EQ((*result)->package.url, c.chosen) << c.platforms;
    }
}

}  // namespace
}  // namespace orlix::self_update
