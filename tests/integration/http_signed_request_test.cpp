// The HTTP layer's PUT, HEAD and DELETE, and requests signed with Signature
// V4, against a real HTTPS server: what reaches it, that a redirected write
// stays a write, and that a signed request follows no redirect.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "net/http_client.hpp"
#include "support/https_test_server.hpp"

namespace orlix::net {
namespace {

using test::HttpsTestServer;

// Holds only the latest request, because the handler overwrites the fields each time. The handler
// runs on a thread of the server, which is why the fields come with a mutex.
struct Seen {
    std::mutex mutex;
    std::string method;
    std::string body;
    // Names are compared by exact case here, unlike in httplib's own header map, so a test has to
    // spell a header the way the client sent it.
    std::multimap<std::string, std::string> headers;
};

// The test server brings its own certificate authority, so the client has to be given that file
// before it accepts the connection.
ClientOptions trusting(const HttpsTestServer& server) {
    ClientOptions options;
    options.ca_file = server.ca_file().string();
    options.stall_timeout = std::chrono::seconds(2);
    return options;
}

// The handlers keep a reference to seen, so it has to outlive the server. The tests declare it
// first, as locals are destroyed in reverse order.
HttpsTestServer recording_server(Seen& seen) {
    return HttpsTestServer([&seen](httplib::Server& server) {
        const auto record = [&seen](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(seen.mutex);
            seen.method = request.method;
            seen.body = request.body;
            // emplace on a multimap adds and never replaces, so without this the headers of an
            // earlier request would remain and header() could return an old value.
            seen.headers.clear();
            for (const auto& [name, value] : request.headers) seen.headers.emplace(name, value);
            response.set_header("ETag", "\"abc\"");
            response.set_header("x-amz-meta-sha256", "0123");
            // A 204 answer has no body, so DELETE gets only the status. The other methods get
            // "stored", whose six bytes are the content length the HEAD check expects.
            if (request.method != "DELETE") response.set_content("stored", "text/plain");
            else response.status = 204;
        };
        server.Put("/bucket/object", record);
        server.Get("/bucket/object", record);
        server.Delete("/bucket/object", record);
        server.Get("/bucket/away", [](const httplib::Request& request, httplib::Response& response) {
            // Another origin: the host name instead of the address.
            response.set_redirect("https://localhost:" + std::to_string(request.local_port) + "/bucket/object", 307);
        });
    });
}

// Returns "(none)" for a header that did not arrive, which keeps it apart from one sent with an
// empty value. It takes the mutex itself, so the caller must not hold it.
std::string header(Seen& seen, const std::string& name) {
    std::lock_guard lock(seen.mutex);
    const auto it = seen.headers.find(name);
    return it == seen.headers.end() ? std::string("(none)") : it->second;
}

TEST(HttpSignedRequest, PutHeadAndDeleteSendWhatTheyShould) {
    Seen seen;
    const auto server = recording_server(seen);
    Request put;
    put.method = Method::Put;
    put.url = server.url() + "/bucket/object";
    put.headers = {{"Content-Type", "application/zip"}, {"If-None-Match", "*"}};
    put.body = std::string(3u << 20, 'z');  // large enough for libcurl to think of Expect
    auto stored = fetch(put, trusting(server), 1 << 10);
    ASSERT_TRUE(stored.ok()) << stored.error().text;
    EXPECT_EQ(stored.value().head.status, 200);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.body.size(), 3u << 20);
    EXPECT_EQ(header(seen, "Content-Type"), "application/zip");
    EXPECT_EQ(header(seen, "If-None-Match"), "*");
    // For a large body such as these 3 MiB, libcurl adds "Expect: 100-continue" by itself and then
    // waits for an interim answer before sending. The header must not reach the server.
    EXPECT_EQ(header(seen, "Expect"), "(none)");

    Request head;
    head.method = Method::Head;
    head.url = put.url;
    auto facts = fetch(head, trusting(server), 1 << 10);
    ASSERT_TRUE(facts.ok()) << facts.error().text;
    EXPECT_EQ(seen.method, "HEAD");
    EXPECT_EQ(facts.value().body, "");
    // HEAD reports the length a GET would have, here 6, but sends no body. A client that waited
    // for those six bytes would stall.
    EXPECT_EQ(facts.value().head.content_length, 6u);
    bool has_meta = false;
    for (const auto& [name, value] : facts.value().head.headers) has_meta = has_meta || (name == "x-amz-meta-sha256" && value == "0123");
    EXPECT_TRUE(has_meta);

    Request remove;
    remove.method = Method::Delete;
    remove.url = put.url;
    auto removed = fetch(remove, trusting(server), 1 << 10);
    ASSERT_TRUE(removed.ok()) << removed.error().text;
    EXPECT_EQ(removed.value().head.status, 204);
    EXPECT_EQ(seen.method, "DELETE");
}

TEST(HttpSignedRequest, SignedByLibcurlWithTheKeysNowhereInClearAndNeverToAnotherOrigin) {
    Seen seen;
    const auto server = recording_server(seen);
    // The first string has the form libcurl takes for AWS signatures: two provider names, region
    // and service. The last two come back in the credential scope checked below,
    // "/eu-west-3/s3/aws4_request".
    const SignatureV4 keys{"aws:amz:eu-west-3:s3", "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
    Request put;
    put.method = Method::Put;
    put.url = server.url() + "/bucket/object";
    put.headers = {{"Content-Type", "text/plain"}, {"x-amz-content-sha256", std::string(64, 'a')}};
    put.body = std::string("hello");
    put.signature = keys;
    auto stored = fetch(put, trusting(server), 1 << 10);
    ASSERT_TRUE(stored.ok()) << stored.error().text;
    const std::string authorization = header(seen, "Authorization");
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(authorization.rfind("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/", 0), 0u) << authorization;
    EXPECT_NE(authorization.find("/eu-west-3/s3/aws4_request"), std::string::npos) << authorization;
    // The Authorization header lists the names of the signed headers. Finding this one there shows
    // that the signature covers it, not just that it was sent along.
    EXPECT_NE(authorization.find("x-amz-content-sha256"), std::string::npos) << authorization;
    EXPECT_NE(header(seen, "X-Amz-Date"), "(none)");
    {
        // The block releases the mutex before the next fetch. If it were still held, a handler
        // recording a request would wait for it without end.
        std::lock_guard lock(seen.mutex);
        for (const auto& [name, value] : seen.headers) {
            EXPECT_EQ(value.find(keys.secret_key), std::string::npos) << name;
        }
    }

    Request away;
    away.url = server.url() + "/bucket/away";
    away.signature = keys;
    // The target is another origin, so the signed request has to end as a Redirect error. Its text
    // names the URL that was asked for, not the one redirected to.
    auto followed = fetch(away, trusting(server), 1 << 10);
    ASSERT_FALSE(followed.ok());
    EXPECT_EQ(followed.error().kind, ErrorKind::Redirect);
    EXPECT_EQ(followed.error().text, "error following redirect for url (" + away.url + ")");
}

TEST(HttpSignedRequest, ASignedPathIsSentAsWrittenAnUnsignedOneFolded) {
    Seen seen;
    const auto server = recording_server(seen);
    Request request;
    // By default libcurl folds "x/.." away and would ask for /bucket/object. The signature covers
    // the path, so a signed request has to go out with its path unchanged.
    request.url = server.url() + "/bucket/x/../object";
    request.signature = SignatureV4{"aws:amz:us-east-1:s3", "AK", "SK"};
    // ok() means that a reply came back, whatever its status, so this holds even if no route
    // matches the unfolded path.
    ASSERT_TRUE(fetch(request, trusting(server), 1 << 10).ok());
    // The same request is sent again, so the signature is the only difference between the two.
    request.signature.reset();
    ASSERT_TRUE(fetch(request, trusting(server), 1 << 10).ok());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The signed request reaches the path it signed, not the object the dots would fold into.
    EXPECT_EQ(requests[0].path, "/bucket/x/../object");
    EXPECT_EQ(requests[1].path, "/bucket/object");
}

// Every write answered by a redirect to where it would succeed, and a
// catalogue moved to a place that only serves reads.
HttpsTestServer moving_server() {
    return HttpsTestServer([](httplib::Server& server) {
        const auto stored = [](const httplib::Request& request, httplib::Response& response) {
            // Echoes the method and the body length, which shows what survived the redirect: a PUT
            // of "hello" gives "PUT 5", a read gives "GET 0".
            response.set_content(request.method + " " + std::to_string(request.body.size()), "text/plain");
        };
        for (const int status : {301, 302, 303, 307, 308}) {
            const std::string from = "/moved/" + std::to_string(status);
            // The status is captured by value, since the loop variable is gone by the time a
            // request arrives.
            const auto move = [status](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("/bucket/object", status);
            };
            server.Put(from, move);
            server.Delete(from, move);
            server.Get(from, move);  // HEAD is answered by the GET route
        }
        server.Put("/bucket/object", stored);
        server.Delete("/bucket/object", stored);
        server.Get("/bucket/object", stored);
        server.Put("/catalogue.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/mirror/catalogue.json", 302);
        });
        server.Get("/mirror/catalogue.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"old\": true}", "application/json");
        });
        // The mirror answers a GET with 200 and an old catalogue but refuses a PUT. A client that
        // turned the upload into a read would report success although nothing was stored.
        server.Put("/mirror/catalogue.json", [](const httplib::Request&, httplib::Response& response) {
            response.status = 403;
            response.set_content("read-only mirror", "text/plain");
        });
        server.Put("/bucket/signed", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/bucket/object", 307);
        });
    });
}

// Lists the requests in the order the server recorded them, the redirected ones included, so a
// followed redirect shows as two entries.
std::vector<std::string> hops(const HttpsTestServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) seen.push_back(request.method + " " + request.path);
    return seen;
}

TEST(HttpRedirectedRequest, AWriteKeepsItsMethodAndBodyExceptWhere303AsksForARead) {
    struct Case {
        Method method;
        int status;
        const char* reached;  // the second hop, as the server saw it
        const char* answer;   // what the final route answered
    };
    // Only 303 turns PUT and DELETE into a GET without a body, hence "GET 0". HEAD stays HEAD even
    // then, and its answer has no body.
    const Case cases[] = {
        {Method::Put, 301, "PUT /bucket/object", "PUT 5"},
        {Method::Put, 302, "PUT /bucket/object", "PUT 5"},
        {Method::Put, 307, "PUT /bucket/object", "PUT 5"},
        {Method::Put, 308, "PUT /bucket/object", "PUT 5"},
        {Method::Put, 303, "GET /bucket/object", "GET 0"},
        {Method::Delete, 302, "DELETE /bucket/object", "DELETE 0"},
        {Method::Delete, 303, "GET /bucket/object", "GET 0"},
        {Method::Head, 303, "HEAD /bucket/object", ""},
    };
    for (const auto& c : cases) {
        // A new server for each case starts with no recorded requests, so the second entry is
        // always this case's redirected request.
        const auto server = moving_server();
        Request request;
        request.method = c.method;
        request.url = server.url() + "/moved/" + std::to_string(c.status);
        if (c.method == Method::Put) request.body = std::string("hello");
        auto reply = fetch(request, trusting(server), 1 << 10);
        const std::string label = request.url;
        ASSERT_TRUE(reply.ok()) << label << ": " << reply.error().text;
        EXPECT_EQ(reply.value().head.status, 200) << label;
        EXPECT_EQ(reply.value().body, c.answer) << label;
        const auto seen = hops(server);
        ASSERT_EQ(seen.size(), 2u) << label;
        EXPECT_EQ(seen[1], c.reached) << label;
    }
}

TEST(HttpRedirectedRequest, AMovedCatalogueUploadIsNotAnsweredByARead) {
    const auto server = moving_server();
    Request put;
    put.method = Method::Put;
    put.url = server.url() + "/catalogue.json";
    put.headers = {{"Content-Type", "application/json"}};
    put.body = std::string("{\"new\": true}");
    auto reply = fetch(put, trusting(server), 1 << 10);
    ASSERT_TRUE(reply.ok()) << reply.error().text;
    // The refusal of the final place reaches the caller as an ordinary reply with status 403, not
    // as an error of fetch.
    EXPECT_EQ(reply.value().head.status, 403) << reply.value().body;
    EXPECT_EQ(hops(server), (std::vector<std::string>{"PUT /catalogue.json", "PUT /mirror/catalogue.json"}));
    // Checks the second hop: the body has to be sent again in full, as keeping only the method
    // would upload an empty catalogue.
    EXPECT_EQ(server.requests().at(1).body, "{\"new\": true}");
}

TEST(HttpRedirectedRequest, ASignedRequestFollowsNoRedirectEvenToItsOwnOrigin) {
    const auto server = moving_server();
    Request put;
    put.method = Method::Put;
    put.url = server.url() + "/bucket/signed";
    put.headers = {{"x-amz-content-sha256", std::string(64, 'a')}};
    put.body = std::string("hello");
    put.signature = SignatureV4{"aws:amz:eu-west-3:s3", "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
    auto reply = fetch(put, trusting(server), 1 << 10);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, ErrorKind::Redirect);
    EXPECT_EQ(reply.error().text, "error following redirect for url (" + put.url + ")");
    // One entry only: the exchange ends at the redirect, although the target is on the same server
    // and would have accepted the PUT.
    EXPECT_EQ(hops(server), (std::vector<std::string>{"PUT /bucket/signed"}));
}

}  // namespace
}  // namespace orlix::net
