// check_version against a real HTTPS content store.

#include "commands/updater/check_version.hpp"

#include <gtest/gtest.h>

#include "support/https_test_server.hpp"
#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"

namespace orlix::updater {
namespace {

using test::HttpsTestServer;
using test::TempDir;
using test::write_file;

constexpr const char* catalogue_body =
    R"({"latestVersion":"1.2.0","currentBase":"1.0.0","versions":[)"
    R"({"version":"1.0.0","type":"base"},)"
    R"({"version":"1.1.0","type":"patch","previousVersion":"1.0.0"},)"
    R"({"version":"1.2.0","type":"patch","previousVersion":"1.1.0"}]})";

HttpsTestServer catalogue_server(int status, std::string body, std::string type = "application/json") {
    return HttpsTestServer([=](httplib::Server& server) {
        server.Get("/version-history.json", [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, type);
        });
    });
}

TEST(CheckVersion, ReadsDiskAndCatalogue) {
    const auto server = catalogue_server(200, catalogue_body);
    TempDir dir;
    auto result = check_version(server.settings(), (dir / "game").string());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->status, "not_installed");
    EXPECT_EQ(result->latest_version, "1.2.0");

    write_file(dir / "game" / "Orlix.exe", "");
    write_file(dir / "game" / "version.txt", "1.0.0\r\n");
    result = check_version(server.settings(), (dir / "game").string());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->status, "update_available");
    EXPECT_EQ(result->local_version, "1.0.0");
}

TEST(CheckVersion, StatusIsNotLookedAtOnlyTheBody) {
    const auto server = catalogue_server(500, catalogue_body);
    TempDir dir;
    auto result = check_version(server.settings(), dir.path().string());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->latest_version, "1.2.0");
}

TEST(CheckVersion, HtmlErrorPageIsADecodeError) {
    const auto server = catalogue_server(404, "<html><body>Not Found</body></html>", "text/html");
    TempDir dir;
    auto result = check_version(server.settings(), dir.path().string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "error decoding response body");
}

// A catalogue of valid steps padded past the 16 MiB cap.
std::string catalogue_of_size(std::size_t size) {
    std::string body = R"({"latestVersion":"1.2.0","currentBase":"1.0.0","versions":[)";
    const std::string step = R"({"version":"1.0.0","type":"base"},)";
    while (body.size() + step.size() < size) body += step;
    body += R"({"version":"1.0.0","type":"base"}]})";
    return body;
}

TEST(CheckVersion, OversizedOrDeeplyNestedCatalogueIsADecodeError) {
    struct Case {
        const char* label;
        std::string body;
        bool chunked;  // no Content-Length: the cap is met while reading
        const char* failure;  // nullptr: accepted
    };
    const std::string nested = R"({"latestVersion":"1.2.0","currentBase":"1.0.0","versions":[],"x":)" +
                               std::string(64, '[') + std::string(64, ']') + "}";
    const std::string nested_64 = R"({"latestVersion":"1.2.0","currentBase":"1.0.0","versions":[],"x":)" +
                                  std::string(63, '[') + std::string(63, ']') + "}";
    const Case cases[] = {
        {"17 MiB announced", catalogue_of_size(17u << 20), false, "error decoding response body"},
        {"17 MiB chunked", catalogue_of_size(17u << 20), true, "error decoding response body"},
        {"15 MiB chunked", catalogue_of_size(15u << 20), true, nullptr},
        {"65 levels deep", nested, false, "error decoding response body"},
        {"64 levels deep", nested_64, false, nullptr},
        {"65 levels of brackets inside a string", R"({"latestVersion":"1.2.0","currentBase":"1.0.0","versions":[],"x":")" +
                                                      std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"}",
         false, nullptr},
    };
    for (const auto& c : cases) {
        HttpsTestServer server([&](httplib::Server& routes) {
            routes.Get("/version-history.json", [&](const httplib::Request&, httplib::Response& response) {
                if (c.chunked) return test::respond_chunked(response, c.body, 256 * 1024);
                response.set_content(c.body, "application/json");
            });
        });
        TempDir dir;
        auto result = check_version(server.settings(), dir.path().string());
        if (!c.failure) {
            EXPECT_TRUE(result.ok()) << c.label << ": " << result.error();
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.label;
        EXPECT_EQ(result.error(), c.failure) << c.label;
    }
}

TEST(CheckVersion, RefusedConnectionIsASendError) {
    Settings settings;
    settings.content_url = test::refused_url();
    TempDir dir;
    auto result = check_version(settings, dir.path().string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("error sending request", 0), 0u) << result.error();
}

TEST(CheckVersion, UntrustedCertificateIsRefused) {
    const auto server = catalogue_server(200, catalogue_body);
    Settings settings = server.settings();
    settings.ca_file.clear();
    TempDir dir;
    auto result = check_version(settings, dir.path().string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "error sending request for url (" + server.url() + "/version-history.json)");
}

TEST(CheckVersion, ThroughInvokeWithEnvironmentSettings) {
    const auto server = catalogue_server(200, catalogue_body);
    const Json args{{"installDir", test::subject_path("/tmp/none")}, {"token", "ignored"}};
    const auto output = test::run_invoke({"check_version", to_compact_json(args)},
                                         {{"ORLIX_CONTENT_URL", server.url()}, {"ORLIX_CA_FILE", test::subject_path(server.ca_file())}});
    ASSERT_EQ(output.lines.size(), 1u) << output.stderr_text;
    EXPECT_EQ(output.last_line(), R"({"ok":{"status":"not_installed","local_version":"","latest_version":"1.2.0"}})");
    EXPECT_EQ(output.exit_status, 0) << output.stderr_text;
}

// Hostile content stores, natively and under Wine: a catalogue of one object
// with 1.2 million members just under the 16 MiB cap (hours of work for a
// reader that searches the earlier names at every insert), one holding a
// string of 16 MiB, and a redirect whose body never ends. Each is answered
// promptly; the test's own time-out is the judge.
TEST(CheckVersion, ThroughInvokeHostileStoresAreAnsweredPromptly) {
    std::string wide = "{";
    for (int i = 0; wide.size() < (16u << 20) - 16; ++i) wide += "\"k" + std::to_string(10000000 + i) + "\":0,";
    wide.back() = '}';
    const std::string tail = R"(","latestVersion":"1.2.0","currentBase":"1.0.0","versions":[]})";
    const std::string long_string = R"({"note":")" + std::string((16u << 20) - 12 - tail.size(), 'x') + tail;
    const HttpsTestServer server([&](httplib::Server& s) {
        s.Get("/wide/version-history.json", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(wide, "application/json");
        });
        s.Get("/long/version-history.json", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(long_string, "application/json");
        });
        s.Get("/endless-redirect/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/long/version-history.json");
            response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
                const std::string block(16 * 1024, 'x');
                return sink.write(block.data(), block.size());
            });
        });
    });
    const std::string latest = R"({"ok":{"status":"not_installed","local_version":"","latest_version":"1.2.0"}})";
    struct Case {
        const char* root;
        std::string last_line;
    };
    for (const Case& c : std::vector<Case>{{"/wide", R"({"err":"error decoding response body"})"},
                                           {"/long", latest},
                                           {"/endless-redirect", latest}}) {
        TempDir dir;
        const Json args{{"installDir", test::subject_path(dir / "none")}};
        const auto output = test::run_invoke({"check_version", to_compact_json(args)},
                                             {{"ORLIX_CONTENT_URL", server.url() + c.root},
                                              {"ORLIX_CA_FILE", test::subject_path(server.ca_file())}});
        ASSERT_EQ(output.lines.size(), 1u) << c.root << ": " << output.stderr_text;
        EXPECT_EQ(output.last_line(), c.last_line) << c.root;
    }
}

// A catalogue without a length or chunks, ended by a clean close (TLS
// close_notify, then the connection). Read whole natively. Under Wine it fails
// with the body error after every byte arrived, and that is Wine's: its
// Schannel (dlls/secur32/schannel_gnutls.c, schan_recv) takes GnuTLS's 0 for
// a close_notify as "no data" and DecryptMessage answers SEC_E_OK with an
// empty buffer, never SEC_I_CONTEXT_EXPIRED as Windows does, so libcurl
// (lib/vtls/schannel.c, schannel_recv) sees the connection end without a
// close_notify and reports a truncated body (CURLE_RECV_ERROR). Windows reads
// the body whole; this case pins Wine's answer so that a Wine which fixes it
// shows.
TEST(CheckVersion, ThroughInvokeBodyEndedByTheConnection) {
    const HttpsTestServer server([](httplib::Server& s) {
        s.Get("/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
                const std::string body = catalogue_body;
                if (offset >= body.size()) {
                    sink.done();  // httplib ends the exchange with close_notify and a close
                    return true;
                }
                return sink.write(body.data() + offset, body.size() - offset);
            });
        });
    });
    TempDir dir;
    const Json args{{"installDir", test::subject_path(dir / "none")}};
    const auto output = test::run_invoke({"check_version", to_compact_json(args)},
                                         {{"ORLIX_CONTENT_URL", server.url()}, {"ORLIX_CA_FILE", test::subject_path(server.ca_file())}});
    ASSERT_EQ(output.lines.size(), 1u) << output.stderr_text;
    const std::string expected =
        test::invoke_subject() == test::InvokeSubject::Wine
            ? to_compact_json(Json{{"err", "request or response body error for url (" + server.url() + "/version-history.json)"}})
            : R"({"ok":{"status":"not_installed","local_version":"","latest_version":"1.2.0"}})";
    EXPECT_EQ(output.last_line(), expected);
}

// ORLIX_CA_FILE adds trust in one CA, on both systems: the server's own CA is
// trusted, another CA or a file that does not exist is not, with one text.
TEST(CheckVersion, ThroughInvokeTrustsTheGivenCaOnly) {
    const auto server = catalogue_server(200, catalogue_body);
    TempDir other;
    const auto foreign = test::make_test_certificates(other.path());
    const std::string refused = to_compact_json(
        Json{{"err", "error sending request for url (" + server.url() + "/version-history.json)"}});
    struct Case {
        const char* name;
        std::filesystem::path ca_file;
        std::string last_line;
        int exit_status;
    };
    for (const Case& c : std::vector<Case>{
             {"the server's CA", server.ca_file(), R"({"ok":{"status":"not_installed","local_version":"","latest_version":"1.2.0"}})", 0},
             {"another CA", foreign.ca_certificate, refused, 1},
             {"no such file", other / "missing.pem", refused, 1},
         }) {
        const Json args{{"installDir", test::subject_path(other / "none")}};
        const auto output = test::run_invoke({"check_version", to_compact_json(args)},
                                             {{"ORLIX_CONTENT_URL", server.url()}, {"ORLIX_CA_FILE", test::subject_path(c.ca_file)}});
        ASSERT_EQ(output.lines.size(), 1u) << c.name << ": " << output.stderr_text;
        EXPECT_EQ(output.last_line(), c.last_line) << c.name;
        EXPECT_EQ(output.exit_status, c.exit_status) << c.name;
    }
}

}  // namespace
}  // namespace orlix::updater
