// The HTTP layer against a real HTTPS server: headers sent, failures as texts.

#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/https_test_server.hpp"

namespace orlix::net {
namespace {

using test::HttpsTestServer;

// Runs requests against a local HTTPS server whose routes each produce one kind of answer or
// failure, and checks what the client reports. Most tests call fetch, which collects the body up
// to a cap given by the caller; one calls stream, which passes the head and then the pieces of the
// body to handlers. A failure is compared by its kind and its exact text, and the server's record
// of requests shows what was sent or that nothing was. The options built here trust the server's
// own certificate and shorten the stall timeout to two seconds, which the /stall route relies on.
ClientOptions trusting(const HttpsTestServer& server) {
    ClientOptions options;
    options.ca_file = server.ca_file().string();
    options.stall_timeout = std::chrono::seconds(2);
    return options;
}

// The handlers capture nothing and the server is returned as a temporary, so it is constructed
// directly in the caller's variable without a copy or move.
HttpsTestServer scripted_server() {
    return HttpsTestServer([](httplib::Server& server) {
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            // A status other than the usual 200 shows that the client passes on the one it
            // received.
            response.status = 201;
            response.set_content(request.body, "application/json");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            test::respond_chunked(response, std::string(100000, 'x'), 4096);
        });
        server.Get("/drop", [](const httplib::Request&, httplib::Response& response) {
            test::respond_and_drop(response, std::string(100000, 'y'), 30000);
        });
        server.Get("/stall", [](const httplib::Request&, httplib::Response& response) {
            // Announces 10 bytes, sends 3 and then sleeps for four seconds, longer than the
            // client's stall timeout of two. The head has arrived by then, so the failure belongs
            // to the body.
            response.set_content_provider(10, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) sink.write("abc", 3);
                std::this_thread::sleep_for(std::chrono::seconds(4));
                return false;
            });
        });
        server.Get("/mebibyte", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1u << 20, 'm'), "text/plain");
        });
        server.Get("/mebibyte-chunked", [](const httplib::Request&, httplib::Response& response) {
            test::respond_chunked(response, std::string(1u << 20, 'm'), 64 * 1024);
        });
        // Redirects to itself and never reaches a final answer, so only the client's limit on
        // redirects ends the request.
        server.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
        server.Get("/hop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/chunked"); });
        server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("ftp://127.0.0.1/x"); });
        // The bracket of the IPv6 address is not closed, so this target cannot be parsed as a URL.
        server.Get("/to-nowhere", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("https://[::1/x"); });
    });
}

TEST(HttpClient, PostSendsBodyAndOnlyDefaultHeaders) {
    const auto server = scripted_server();
    Request request{Method::Post, server.url() + "/echo", {{"Content-Type", "application/json"}}, std::string(R"({"a":1})")};
    auto response = fetch(request, trusting(server), 1 << 20);
    ASSERT_TRUE(response.ok()) << response.error().text;
    EXPECT_EQ(response.value().head.status, 201);
    EXPECT_EQ(response.value().body, R"({"a":1})");
    const auto recorded = server.requests().back();
    // No User-Agent is sent unless the caller gives one.
    EXPECT_EQ(recorded.headers.count("User-Agent"), 0u);
    EXPECT_EQ(recorded.headers.find("Accept")->second, "*/*");
    EXPECT_EQ(recorded.headers.find("Content-Type")->second, "application/json");
}

TEST(HttpClient, PostWithoutBodySendsNoContentType) {
    const auto server = scripted_server();
    auto response = fetch({Method::Post, server.url() + "/echo", {{"Authorization", "Bearer t"}}, std::nullopt}, trusting(server), 1 << 20);
    ASSERT_TRUE(response.ok()) << response.error().text;
    const auto recorded = server.requests().back();
    // libcurl by default labels a POST as a form; that header must not appear when the caller did
    // not set it.
    EXPECT_EQ(recorded.headers.count("Content-Type"), 0u);
    EXPECT_EQ(recorded.headers.find("Authorization")->second, "Bearer t");
}

TEST(HttpClient, ControlCharacterInHeaderIsABuilderErrorAndSendsNothing) {
    const auto server = scripted_server();
    // A line break inside a value would start a new header line on the wire. The request is
    // refused before anything is sent.
    auto response = fetch({Method::Post, server.url() + "/echo", {{"Authorization", "Bearer a\nb"}}, std::nullopt}, trusting(server), 1 << 20);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().text, "builder error");
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ChunkedBodyHasNoContentLength) {
    const auto server = scripted_server();
    // Starts with a value so that the check below means something: it is empty at the end only if
    // the head handler ran and stored an absent length.
    std::optional<std::uint64_t> length = 7;
    std::size_t received = 0;
    // The first handler receives the head, the second each piece of the body as it arrives; both
    // return Flow::Continue to keep the transfer going.
    StreamHandlers handlers{[&](const ResponseHead& head) {
                                length = head.content_length;
                                return Flow::Continue;
                            },
                            [&](std::span<const std::uint8_t> chunk) {
                                received += chunk.size();
                                return Flow::Continue;
                            }};
    // The request goes to /hop, so the length and the byte count checked below are those of the
    // redirect's target, /chunked.
    auto head = stream({Method::Get, server.url() + "/hop", {}, std::nullopt}, trusting(server), handlers);
    ASSERT_TRUE(head.ok()) << head.error().text;
    EXPECT_FALSE(length.has_value());
    EXPECT_EQ(received, 100000u);
}

struct FailureCase {
    const char* path;
    ErrorKind kind;
    // Stops at the opening bracket because the server's address is known only at run time; the
    // check appends the URL and the closing bracket.
    const char* prefix;
};

TEST(HttpClient, TransportFailuresAreNamedWithTheirUrl) {
    const auto server = scripted_server();
    for (const FailureCase c : {FailureCase{"/drop", ErrorKind::Body, "request or response body error for url ("},
                                FailureCase{"/stall", ErrorKind::Body, "request or response body error for url ("},
                                FailureCase{"/loop", ErrorKind::Redirect, "error following redirect for url ("},
                                FailureCase{"/to-ftp", ErrorKind::Redirect, "error following redirect for url ("},
                                FailureCase{"/to-nowhere", ErrorKind::Redirect, "error following redirect for url ("}}) {
        auto response = fetch({Method::Get, server.url() + c.path, {}, std::nullopt}, trusting(server), 1 << 20);
        ASSERT_FALSE(response.ok()) << c.path;
        EXPECT_EQ(response.error().kind, c.kind) << c.path;
        // The text names the URL that was asked for, not the redirect's target: the /to-ftp case
        // ends in "/to-ftp)" and does not mention the ftp address.
        EXPECT_EQ(response.error().text, std::string(c.prefix) + server.url() + c.path + ")");
    }
}

TEST(HttpClient, BodyBeyondTheCallersCapIsADecodeError) {
    const auto server = scripted_server();
    struct Case {
        const char* path;
        std::size_t cap;
        bool fits;
    };
    // The cap is inclusive: a body of 1048576 bytes fits a cap of 1048576 and fails under 1048575,
    // whether or not its length was announced. A cap of 0 does not mean unlimited; it refuses the
    // body of /chunked.
    const Case cases[] = {
        {"/mebibyte", 1u << 20, true},
        {"/mebibyte", (1u << 20) - 1, false},          // refused by its Content-Length
        {"/mebibyte-chunked", 1u << 20, true},
        {"/mebibyte-chunked", (1u << 20) - 1, false},  // refused while reading
        {"/mebibyte-chunked", 1000, false},
        {"/chunked", 0, false},
    };
    for (const auto& c : cases) {
        auto response = fetch({Method::Get, server.url() + c.path, {}, std::nullopt}, trusting(server), c.cap);
        if (c.fits) {
            ASSERT_TRUE(response.ok()) << c.path << ": " << response.error().text;
            EXPECT_EQ(response.value().body.size(), 1u << 20);
            continue;
        }
        ASSERT_FALSE(response.ok()) << c.path << " under " << c.cap;
        // Too large a body has the kind Decode, not Body, and its text carries no URL.
        EXPECT_EQ(response.error().kind, ErrorKind::Decode);
        EXPECT_EQ(response.error().text, "error decoding response body");
    }
}

TEST(HttpClient, RefusedConnectionIsASendError) {
    const std::string url = test::refused_url() + "/x";
    // Default options are enough, as the connection is refused before any certificate is looked
    // at.
    auto response = fetch({Method::Get, url, {}, std::nullopt}, ClientOptions{}, 1 << 20);
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(response.error().is_request_failure());
    EXPECT_EQ(response.error().text, "error sending request for url (" + url + ")");
}

TEST(HttpClient, UnusableUrlIsABuilderErrorAndSendsNothing) {
    const auto server = scripted_server();
    const std::string authority = server.url().substr(server.url().find("://") + 3);
    // Without a scheme nothing is guessed: the host and port alone do not make a URL.
    for (const std::string& url : {std::string("not a url"), authority + "/echo", std::string("ftp://127.0.0.1/x"),
                                   std::string("https://127.0.0.1:99999/x")}) {
        auto response = fetch({Method::Post, url, {}, std::nullopt}, trusting(server), 1 << 20);
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_EQ(response.error().kind, ErrorKind::Builder) << url;
        EXPECT_EQ(response.error().text, "builder error") << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, BlanksAndNonAsciiInThePathAreSentPercentEncoded) {
    // The text of the URL is the caller's; only what goes on the wire is encoded.
    const auto server = scripted_server();
    const std::string path = "/windows/1 0+b \xC3\xA9\"<{x}>.base.zip";
    auto response = fetch({Method::Get, server.url() + path, {}, std::nullopt}, trusting(server), 1 << 20);
    ASSERT_TRUE(response.ok()) << response.error().text;
    // No route matches, but an answer with status 404 is still a successful fetch; judging the
    // status is left to the caller.
    EXPECT_EQ(response.value().head.status, 404);
    // The server records the decoded path, so equality shows that the encoding lost nothing and
    // that "+" did not turn into a blank.
    EXPECT_EQ(server.requests().back().path, path);
}

}  // namespace
}  // namespace orlix::net
