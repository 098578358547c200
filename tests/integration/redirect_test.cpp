// Redirects against a real HTTPS server: nothing moves from https onto plain
// http, and nothing carrying a password or a token moves to another origin.
// The http:// target is a bare listener that counts what arrives.

#include <gtest/gtest.h>

#include "commands/auth/account_client.hpp"
#include "commands/updater/check_version.hpp"
#include "commands/updater/update_run.hpp"
#include "net/http_client.hpp"
#include "self_update/package_download.hpp"
#include "self_update/update_config.hpp"
#include "support/content_store.hpp"
#include "support/https_test_server.hpp"
#include "support/plain_listener.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_maker.hpp"

namespace orlix {
namespace {

using net::ErrorKind;
using net::Method;
using test::HttpsTestServer;
using test::PlainListener;

// Sends requests to local HTTPS servers that answer with redirects, then checks both what the
// client reports and what reached each possible target. Servers bundles the three ends: main
// issues the redirects, other is a second HTTPS origin, and plain counts connections over http.
// The landing route echoes the request it gets, so a test can read from the response which method,
// body and headers survived the redirect. The table tests drive net::fetch directly; the last two
// tests run the launcher's own sign-in, version check and downloads against servers that redirect
// to plain http.
std::string port_of(const httplib::Request& request) {
    const std::string host = request.get_header_value("Host");
    return host.substr(host.rfind(':') + 1);
}

void redirect(httplib::Response& response, int status, const std::string& location) {
    // The short body is there to be noticed: if the client handed a redirect's own body to the
    // caller, "moved" would show up in the received text.
    response.status = status;
    response.set_header("Location", location);
    response.set_content("moved", "text/plain");
}

// The landing page tells what reached it: method, body, Content-Type, Authorization.
void echo(const httplib::Request& request, httplib::Response& response) {
    // Missing parts leave their bars in place. A GET without body and without either header reads
    // "GET|||", and one that kept its token reads "GET|||Bearer t".
    response.set_content(request.method + "|" + request.body + "|" + request.get_header_value("Content-Type") + "|" +
                             request.get_header_value("Authorization"),
                         "text/plain");
}

// Every route answers for GET and POST alike.
void route(httplib::Server& server, const std::string& pattern, const httplib::Server::Handler& handler) {
    // Both methods are needed on each path: a 307 repeats a POST as it was, while a 303 turns it
    // into a GET for the target.
    server.Get(pattern, handler);
    server.Post(pattern, handler);
}

// The order of the members matters. The setup of main reads the URLs of plain and other, and
// members are initialised in the order they are declared, so main has to come last.
struct Servers {
    PlainListener plain;
    HttpsTestServer other;  // another origin: another port, a CA nobody trusts
    HttpsTestServer main;

    Servers()
        : other([](httplib::Server& s) { route(s, "/landing", echo); }),
          main([this](httplib::Server& s) {
              // The URLs are taken as local strings and captured by value, since the handlers run
              // long after this setup function has returned.
              const std::string plain_url = plain.url();
              const std::string other_url = other.url();
              // The status comes from the path, so one route serves them all: /to-plain/307
              // answers with status 307.
              route(s, R"(/to-plain/(\d+))", [plain_url](const httplib::Request& request, httplib::Response& response) {
                  redirect(response, std::stoi(request.matches[1]), plain_url + "/stolen");
              });
              route(s, "/hop-to-plain", [](const httplib::Request&, httplib::Response& response) {
                  // The first hop stays on the same origin and is allowed; the second leads to
                  // http. The check therefore has to be made at each hop, not just at the first.
                  redirect(response, 302, "/to-plain/302");
              });
              route(s, R"(/same/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                  redirect(response, std::stoi(request.matches[1]), "/landing");
              });
              // The same server under another host name: another origin that the client trusts.
              route(s, R"(/other-host/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                  // The port is read from the Host header the client sent, so only the host name
                  // changes. The request would come back to this same server, which is why
                  // landings() can tell whether it was followed.
                  redirect(response, std::stoi(request.matches[1]), "https://localhost:" + port_of(request) + "/landing");
              });
              route(s, "/other-port", [other_url](const httplib::Request&, httplib::Response& response) {
                  redirect(response, 302, other_url + "/landing");
              });
              // A redirect whose body never ends, with or without a length, or
              // one of exactly 16 KiB.
              route(s, R"(/endless-body/(chunked|length))", [](const httplib::Request& request, httplib::Response& response) {
                  response.status = 302;
                  response.set_header("Location", "/landing");
                  // Each call writes another 64 KiB and never marks the body as done. Once the
                  // client has closed the connection the write fails, and returning false ends the
                  // provider.
                  const auto forever = [](std::size_t, httplib::DataSink& sink) {
                      const std::string block(64 * 1024, 'x');
                      return sink.write(block.data(), block.size());
                  };
                  if (request.matches[1] == "chunked") {
                      response.set_chunked_content_provider("text/plain", forever);
                      return;
                  }
                  // Announces 2^40 bytes, so the client sees a Content-Length it could never read
                  // through. The provider for a known length takes one more argument, which the
                  // wrapper drops to share the same endless source.
                  response.set_content_provider(std::size_t{1} << 40, "text/plain",
                                                [forever](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                    return forever(offset, sink);
                                                });
              });
              route(s, "/body-of-16-KiB", [](const httplib::Request&, httplib::Response& response) {
                  response.status = 302;
                  response.set_header("Location", "/landing");
                  // 16 * 1024 is 16384 bytes, just at the limit, so this body may be read to its
                  // end.
                  response.set_content(std::string(16 * 1024, 'x'), "text/plain");
              });
              route(s, "/landing", echo);
          }) {}

    std::size_t landings() const {
        std::size_t count = 0;
        // The comparison adds 1 for a landing and 0 for another path. It counts requests at main
        // only; those that reached other are looked up there.
        for (const auto& request : main.requests()) count += request.path == "/landing";
        return count;
    }
};

net::ClientOptions trusting(const HttpsTestServer& server) {
    net::ClientOptions options;
    // Only this server's CA is given to the client, so the certificate of the other server is not
    // trusted.
    options.ca_file = server.ca_file().string();
    return options;
}

// The two ways in which a request can hold a secret: a password in the body or a token in the
// Authorization header. Both have to stop a redirect to another origin.
enum class Carries { Nothing, Password, Token };

struct RedirectCase {
    const char* path;
    Method method;
    Carries carries;
    const char* landed;  // what the landing page saw; nullptr: the redirect is refused
};

net::Request request_for(const std::string& url, const RedirectCase& c) {
    net::Request request{c.method, url, {}, std::nullopt};
    if (c.carries == Carries::Password) {
        // The Content-Type goes with the body, so the echo also shows that it is dropped when a
        // 303 turns the POST into a GET.
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = R"({"password":"p"})";
    }
    if (c.carries == Carries::Token) request.headers.emplace_back("Authorization", "Bearer t");
    return request;
}

TEST(Redirects, Table) {
    // Each row is one request and its expected end. /other-host/302 appears both without and with
    // a token: the first lands, the second is refused, so it is the secret that makes the
    // difference and not the target.
    const RedirectCase cases[] = {
        // https -> http: refused for every redirect status, secret or not.
        {"/to-plain/301", Method::Get, Carries::Nothing, nullptr},
        {"/to-plain/302", Method::Get, Carries::Nothing, nullptr},
        {"/to-plain/303", Method::Get, Carries::Nothing, nullptr},
        {"/to-plain/307", Method::Get, Carries::Nothing, nullptr},
        {"/to-plain/308", Method::Get, Carries::Nothing, nullptr},
        {"/to-plain/307", Method::Post, Carries::Password, nullptr},
        {"/to-plain/302", Method::Post, Carries::Token, nullptr},
        {"/hop-to-plain", Method::Get, Carries::Nothing, nullptr},
        // Another origin: followed without a secret, refused with one.
        {"/other-host/302", Method::Get, Carries::Nothing, "GET|||"},
        {"/other-host/302", Method::Get, Carries::Token, nullptr},
        {"/other-host/307", Method::Post, Carries::Password, nullptr},
        {"/other-host/303", Method::Post, Carries::Password, nullptr},
        {"/other-port", Method::Post, Carries::Token, nullptr},
        // The same origin: followed; 307 keeps the body, 303 and 302 turn a POST into a bare GET.
        {"/same/307", Method::Post, Carries::Password, R"(POST|{"password":"p"}|application/json|)"},
        {"/same/303", Method::Post, Carries::Password, "GET|||"},
        {"/same/302", Method::Post, Carries::Token, "GET|||Bearer t"},
        {"/same/308", Method::Get, Carries::Token, "GET|||Bearer t"},
    };
    for (const auto& c : cases) {
        // New servers for each row, so the counts of landings and connections start at zero and
        // speak for that row alone.
        const Servers servers;
        const std::string url = servers.main.url() + c.path;
        auto response = net::fetch(request_for(url, c), trusting(servers.main), 1 << 20);
        if (c.landed) {
            ASSERT_TRUE(response.ok()) << c.path << ": " << response.error().text;
            EXPECT_EQ(response.value().body, c.landed) << c.path;
        } else {
            ASSERT_FALSE(response.ok()) << c.path << " was followed";
            EXPECT_EQ(response.error().kind, ErrorKind::Redirect) << c.path;
            // The error names the URL that was asked for, not the redirect's target. For
            // /hop-to-plain this is the first URL, although the second hop is the one refused.
            EXPECT_EQ(response.error().text, "error following redirect for url (" + url + ")");
            // A refused request must not have been sent at all. Targets on another host name would
            // show up as landings at main, those on another port as requests at other.
            EXPECT_EQ(servers.landings(), 0u) << c.path;
            EXPECT_TRUE(servers.other.requests().empty()) << c.path;
        }
        // Checked for followed and refused rows alike. It counts connections, so even opening one
        // without sending a request would be noticed.
        EXPECT_EQ(servers.plain.connections(), 0u) << c.path << ": something reached the http listener";
    }
}

TEST(Redirects, ARedirectsOwnBodyIsNotDelivered) {
    const Servers servers;
    std::string received;
    // Collects the chunks handed to the caller. If the redirect's body came through as well, the
    // text would read "movedGET|||" instead of "GET|||".
    net::StreamHandlers handlers{nullptr, [&](std::span<const std::uint8_t> chunk) {
                                     received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                     return net::Flow::Continue;
                                 }};
    auto head = net::stream({Method::Get, servers.main.url() + "/same/302", {}, std::nullopt}, trusting(servers.main), handlers);
    ASSERT_TRUE(head.ok()) << head.error().text;
    // The head is that of the final response, not the 302 before it.
    EXPECT_EQ(head.value().status, 200);
    EXPECT_EQ(received, "GET|||");
}

// An endless redirect body is dropped after 16 KiB and its Location followed;
// a body within the limit is read to its end.
TEST(Redirects, ARedirectsBodyIsReadAtMost16KiB) {
    const Servers servers;
    for (const char* path : {"/endless-body/chunked", "/endless-body/length", "/body-of-16-KiB"}) {
        // Without a limit on the redirect's body, the first two paths would keep this call reading
        // from a body that does not end.
        auto response = net::fetch({Method::Get, servers.main.url() + path, {}, std::nullopt}, trusting(servers.main), 1 << 20);
        ASSERT_TRUE(response.ok()) << path << ": " << response.error().text;
        EXPECT_EQ(response.value().head.status, 200) << path;
        EXPECT_EQ(response.value().body, "GET|||") << path;
    }
    // The three paths share one set of servers, so the landings add up: one for each path.
    EXPECT_EQ(servers.landings(), 3u);
}

// Every exchange of the launcher, its base URLs on a server that sends every
// request on to plain http.
HttpsTestServer downgrading_server(const PlainListener& plain) {
    // Copied into the handler, so the server does not depend on the listener object when it
    // answers.
    const std::string target = plain.url();
    return HttpsTestServer([target](httplib::Server& s) {
        route(s, R"(/.*)", [target](const httplib::Request& request, httplib::Response& response) {
            // 307 keeps method and body. If it were followed, the sign-in would repeat its
            // password over http, which makes this the strictest status for the test.
            redirect(response, 307, target + request.path);
        });
    });
}

TEST(Redirects, NoExchangeOfTheLauncherFollowsOntoPlainHttp) {
    const PlainListener plain;
    const auto server = downgrading_server(plain);
    const Settings settings = server.settings();
    const std::string base = server.url();
    // Builds the expected text from the launcher's own request URL, since the error names that one
    // and not the http target.
    const auto redirect_failure = [&](const std::string& path) { return "error following redirect for url (" + base + path + ")"; };

    auto signed_in = auth::sign_in(settings, "player@orlix.test", "hunter2");
    ASSERT_FALSE(signed_in.ok());
    // The auth calls put "Network error: " in front of the client's text. The version check and
    // the package download below pass it on bare.
    EXPECT_EQ(signed_in.error(), "Network error: " + redirect_failure("/auth/sign-in"));

    // A session is kept when the service cannot be reached; the token went nowhere.
    EXPECT_TRUE(auth::validate_session(settings, "session-token").ok());
    // The outcome is not looked at here. What counts is that the token did not reach the listener,
    // which the checks at the end cover.
    auth::sign_out(settings, "session-token");

    auto launcher_token = auth::fetch_launcher_token(settings, "session-token");
    ASSERT_FALSE(launcher_token.ok());
    EXPECT_EQ(launcher_token.error(), "Network error: " + redirect_failure("/auth/launcher-token"));

    test::TempDir dir;
    // The directory is empty, and the check fails on fetching the catalogue from the server.
    auto checked = updater::check_version(settings, dir.path().string());
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), redirect_failure("/version-history.json"));

    auto config = self_update::update_config(settings);
    auto package = self_update::download_package({base + "/packages/Launcher", "c2ln", ""}, "0.2.0", config, [](Json) {});
    ASSERT_FALSE(package.ok());
    EXPECT_EQ(package.error(), redirect_failure("/packages/Launcher"));

    // Checked once after all the calls, so it speaks for each of them, including the sign-out.
    EXPECT_EQ(plain.connections(), 0u) << "something reached the http listener";
    EXPECT_EQ(plain.bytes_received(), 0u);
}

TEST(Redirects, AnArchiveIsNotFetchedOverPlainHttp) {
    const PlainListener plain;
    const std::string target = plain.url();
    // The catalogue offers one version, a base, so an update starts by fetching
    // windows/1.0.0.base.zip.
    const std::string catalogue = test::catalogue_json("1.0.0", "1.0.0", {{"1.0.0", "base"}});
    HttpsTestServer server([&](httplib::Server& s) {
        // The catalogue itself is answered directly and only the archives are redirected, so the
        // run gets past the version check and fails at the download.
        s.Get("/version-history.json", [catalogue](const httplib::Request&, httplib::Response& response) {
            response.set_content(catalogue, "application/json");
        });
        s.Get(R"(/windows/.*)", [target](const httplib::Request& request, httplib::Response& response) {
            redirect(response, 302, target + request.path);
        });
    });
    test::TempDir dir;
    test::RecordingEventSink events;
    platform::SystemPlatform platform;
    Runtime runtime;
    const Settings settings = server.settings();
    // The game directory does not exist yet, so there is no installed version and the update has
    // to begin with the base archive.
    const auto outcome = updater::download_update(dir / "game", CommandContext{settings, events, runtime, platform.get()});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "error following redirect for url (" + server.url() + "/windows/1.0.0.base.zip)");
    EXPECT_EQ(plain.connections(), 0u);
}

}  // namespace
}  // namespace orlix
