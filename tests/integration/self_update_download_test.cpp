// Downloading a launcher package from a real HTTPS host and checking it against
// signatures made by Debian's minisign.

#include "self_update/package_download.hpp"

#include <gtest/gtest.h>

#include "support/https_test_server.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace orlix::self_update {
namespace {

using test::HttpsTestServer;
using test::SignatureFormat;

// Downloads packages from a test HTTPS server through download_package() and checks the returned
// bytes, the progress messages and the error texts. package_bytes() gives the same content on each
// call, so the file signed for the whole suite matches the body a server sends later. The keys and
// that file are shared by the suite, while a test starts its own server, usually with
// package_host(). download() joins the two sides, passing a url and signature in and returning the
// result with the messages. A complete transfer reports Started, Progress and Finished, and the
// verdict on the signature comes after that.
std::string package_bytes() {
    std::string bytes = "MZ";
    // Gives 200002 bytes with the two before it, in a pattern that repeats after 251: 0, 138, 25
    // and so on. It includes zero bytes and values above 127, so handling the body as text would
    // show. The largest product, 199999 * 7919, still fits a 32-bit int.
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
    return bytes;
}

class PackageDownload : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The directory has to come first, because the
    // keys and the package are written into it.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        s_keys = new test::MinisignKeyPair(test::make_minisign_key_pair(s_dir->path(), "publisher"));
        s_other_keys = new test::MinisignKeyPair(test::make_minisign_key_pair(s_dir->path(), "other"));
        test::write_file(s_dir->path() / "package.exe", package_bytes());
    }
    // Frees in the reverse order of creation, so the directory outlives the key pairs made in it.
    static void TearDownTestSuite() {
        delete s_other_keys;
        delete s_keys;
        delete s_dir;
    }

    // A default argument is evaluated at each call, so s_keys is not dereferenced before
    // SetUpTestSuite() has set it.
    std::string sign(SignatureFormat format, const test::MinisignKeyPair& keys = *s_keys) {
        return test::minisign_sign(keys, s_dir->path() / "package.exe", format);
    }

    // `headers` receives the request headers of /package.exe, recorded before the reply goes out.
    static HttpsTestServer package_host(std::string body, httplib::Headers* headers = nullptr) {
        // The body is copied into the handlers, but the headers are reached through the caller's
        // pointer, so that object must outlive the server.
        return HttpsTestServer([body, headers](httplib::Server& server) {
            server.Get("/package.exe", [body, headers](const httplib::Request& request, httplib::Response& response) {
                // Each request overwrites the last, so a test that downloads twice sees the
                // headers of the second request.
                if (headers) *headers = request.headers;
                response.set_content(body, "application/octet-stream");
            });
            server.Get("/chunked.exe", [body](const httplib::Request&, httplib::Response& response) {
                test::respond_chunked(response, body, 16384);
            });
            // 410 has a standard reason phrase and 599 has none, which gives the two forms of the
            // status error.
            server.Get("/gone.exe", [](const httplib::Request&, httplib::Response& response) { response.status = 410; });
            server.Get("/odd.exe", [](const httplib::Request&, httplib::Response& response) { response.status = 599; });
        });
    }

    UpdateConfig config_for(const HttpsTestServer& server) {
        UpdateConfig config = update_config(server.settings());
        // Makes the suite's publisher key the trusted one; a signature by s_other_keys must then
        // be refused.
        config.public_key = s_keys->public_key_base64;
        return config;
    }

    // The messages are kept beside the result because a failed download may have reported progress
    // before it failed.
    struct Outcome {
        Result<std::vector<std::uint8_t>> result;
        std::vector<Json> messages;
    };

    // Runs one download and collects what it reports. The version is fixed at 0.2.0, which does
    // not get in the way because sign() passes no trusted comment that would name a release.
    Outcome download(const HttpsTestServer& server, const std::string& path, const std::string& signature) {
        std::vector<Json> messages;
        auto result = download_package({server.url() + path, signature, ""}, "0.2.0", config_for(server),
                                       [&](Json message) { messages.push_back(std::move(message)); });
        return {std::move(result), std::move(messages)};
    }

    // Static because SetUpTestSuite() is static and has no fixture object; inline allows the
    // initial value inside the class.
    static inline test::TempDir* s_dir = nullptr;
    static inline test::MinisignKeyPair* s_keys = nullptr;
    static inline test::MinisignKeyPair* s_other_keys = nullptr;
};

TEST_F(PackageDownload, MinisignSignaturesOfBothFormatsVerify) {
    // Declared before the server so that it is destroyed after it, as the handler writes through
    // this address.
    httplib::Headers headers;
    const auto server = package_host(package_bytes(), &headers);
    for (const auto format : {SignatureFormat::Prehashed, SignatureFormat::Legacy}) {
        const auto outcome = download(server, "/package.exe", sign(format));
        ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
        const auto expected = package_bytes();
        EXPECT_EQ(std::string(outcome.result->begin(), outcome.result->end()), expected);

        // Started with the length, one Progress per chunk adding up, Finished last.
        ASSERT_GE(outcome.messages.size(), 3u);
        EXPECT_EQ(to_compact_json(outcome.messages.front()),
                  R"({"event":"Started","data":{"contentLength":)" + std::to_string(expected.size()) + "}}");
        EXPECT_EQ(to_compact_json(outcome.messages.back()), R"({"event":"Finished"})");
        std::size_t total = 0;
        // Leaves out the first and the last message. Writing i + 1 < size() avoids size() - 1,
        // which would wrap around for an empty list.
        for (std::size_t i = 1; i + 1 < outcome.messages.size(); ++i) {
            EXPECT_EQ(outcome.messages[i]["event"], "Progress");
            total += outcome.messages[i]["data"]["chunkLength"].get<std::size_t>();
        }
        // The number and size of the chunks are left open; only their sum, 200002, is fixed.
        EXPECT_EQ(total, expected.size());
    }
    EXPECT_EQ(headers.find("Accept")->second, "application/octet-stream");
    // The version here is the launcher's own, not the 0.2.0 being downloaded.
    EXPECT_EQ(headers.find("User-Agent")->second, "orlix-self-update/0.1.9");
}

TEST_F(PackageDownload, BadSignaturesFailAfterFinishedAndKeepNoBytes) {
    std::string tampered = package_bytes();
    // Flips one bit and keeps the length, so nothing but the signature can reveal the change.
    tampered[100000] ^= 0x01;
    const std::string good = sign(SignatureFormat::Prehashed);
    const std::string legacy = sign(SignatureFormat::Legacy);

    // The signature file with its algorithm tag changed to an unknown one.
    std::string signature_file = test::base64_decode(good);
    // The base64 is nested: the manifest value decodes to a text of four lines, and the second
    // line is base64 again, for binary data that begins with a two-byte algorithm tag. Adding 1
    // steps past the first newline.
    const auto second_line = signature_file.find('\n') + 1;
    const std::string tag_line = test::base64_decode(signature_file.substr(second_line, signature_file.find('\n', second_line) - second_line));
    // Puts the file together again with only those two bytes replaced. The last piece starts at
    // the newline that ends the second line, so the line structure stays as it was.
    const std::string unknown_algorithm = test::base64_encode(
        signature_file.substr(0, second_line) + test::base64_encode("EX" + tag_line.substr(2)) +
        signature_file.substr(signature_file.find('\n', second_line)));

    struct Case {
        const char* name;
        std::string body;
        std::string signature;
        std::string error;
    };
    // Each case breaks a different part. Cutting a signature in half loses whole lines, whereas
    // dropping 12 base64 characters takes at most nine bytes off the end, which shortens only the
    // last line, the trusted comment's signature.
    const Case cases[] = {
        {"tampered byte, prehashed", tampered, good, "the update's signature does not verify"},
        {"tampered byte, legacy", tampered, legacy, "the update's signature does not verify"},
        {"another key", package_bytes(), sign(SignatureFormat::Prehashed, *s_other_keys), "the update is signed with another key"},
        {"truncated signature", package_bytes(), good.substr(0, good.size() / 2),
         "invalid update signature: not a four-line signature file"},
        {"signature without its last bytes", package_bytes(), good.substr(0, good.size() - 12),
         "invalid update signature: trusted comment signature is not 64 bytes of base64"},
        {"unknown algorithm", package_bytes(), unknown_algorithm, "invalid update signature: unsupported signature algorithm"},
        {"not base64", package_bytes(), "%%%", "invalid update signature: not base64"},
        {"empty signature", package_bytes(), "", "invalid update signature: not a four-line signature file"},
    };
    for (const auto& c : cases) {
        // A new server for each case, because its body is fixed when it is built.
        const auto server = package_host(c.body);
        const auto outcome = download(server, "/package.exe", c.signature);
        ASSERT_FALSE(outcome.result.ok()) << c.name;
        EXPECT_EQ(outcome.result.error(), c.error) << c.name;
        ASSERT_FALSE(outcome.messages.empty()) << c.name;
        // Even a signature that is not base64 is judged only after the whole body has arrived, so
        // the page sees Finished before the error.
        EXPECT_EQ(outcome.messages.back()["event"], "Finished") << c.name;
    }
}

TEST_F(PackageDownload, TrustedCommentIsCoveredByTheSignature) {
    std::string signature_file = test::base64_decode(sign(SignatureFormat::Prehashed));
    // The leading newline keeps the search from matching inside "untrusted comment: " on the first
    // line. The text searched for is 18 characters long, so the result points at the first
    // character of the comment itself.
    const auto comment = signature_file.find("\ntrusted comment: ") + 18;
    // The package and its own signature stay intact; only the text that the fourth line signs has
    // changed.
    signature_file.insert(comment, "x");
    const auto server = package_host(package_bytes());
    const auto outcome = download(server, "/package.exe", test::base64_encode(signature_file));
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error(), "the update's signature does not verify");
}

// A chunked reply carries no Content-Length, so the total is reported as null while the download
// still succeeds and verifies.
TEST_F(PackageDownload, ChunkedAnswerStartsWithNullLength) {
    const auto server = package_host(package_bytes());
    const auto outcome = download(server, "/chunked.exe", sign(SignatureFormat::Prehashed));
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
    EXPECT_EQ(to_compact_json(outcome.messages.front()), R"({"event":"Started","data":{"contentLength":null}})");
}

TEST_F(PackageDownload, NonSuccessStatusFailsWithCodeAndReason) {
    const auto server = package_host(package_bytes());
    auto outcome = download(server, "/gone.exe", sign(SignatureFormat::Prehashed));
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error(), "Download request failed with status: 410 Gone");
    // The status is looked at before anything is reported, so a refused request does not even send
    // Started.
    EXPECT_TRUE(outcome.messages.empty());

    outcome = download(server, "/odd.exe", sign(SignatureFormat::Prehashed));
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error(), "Download request failed with status: 599 <unknown status code>");
}

// A host that pairs a genuine package of one release with a manifest of
// another (an old installer announced as 9.9.9) is caught by the signed
// trusted comment the release tool writes; minisign's own comment names no
// release and is not checked.
TEST_F(PackageDownload, ASignatureForAnotherReleaseIsRefused) {
    const auto server = package_host(package_bytes());
    struct Case {
        const char* name;
        std::string trusted_comment;
        std::string manifest_version;
        std::string platform_key;  // "" for a manifest's top-level package
        bool accepted;
    };
    // The signed comment holds a version and a platform, separated by a tab. Under a platform
    // entry the signed platform must match that entry; a top-level package must name one of this
    // launcher's own keys. In the third case the bytes verify, but 0.1.0 was signed and 9.9.9
    // announced, so it is refused.
    const Case cases[] = {
        {"same_release", "version:0.2.0\tplatform:linux-x86_64", "0.2.0", "linux-x86_64", true},
        {"top_level_package_for_this_launcher", "version:0.2.0\tplatform:" + std::string(platform_keys().front()), "0.2.0", "", true},
        {"old_package_as_a_new_version", "version:0.1.0\tplatform:linux-x86_64", "9.9.9", "linux-x86_64", false},
        {"another_platforms_package", "version:0.2.0\tplatform:windows-x86_64-nsis", "0.2.0", "linux-x86_64", false},
        {"top_level_package_for_another_launcher", "version:0.2.0\tplatform:macos", "0.2.0", "", false},
        {"plain_minisign_comment", "", "9.9.9", "linux-x86_64", true},
    };
    for (const auto& c : cases) {
        // The same file is signed by the trusted key in each case, so only the comment can decide
        // the outcome.
        const std::string signature =
            test::minisign_sign(*s_keys, s_dir->path() / "package.exe", SignatureFormat::Prehashed, c.trusted_comment);
        const auto result = download_package({server.url() + "/package.exe", signature, c.platform_key}, c.manifest_version,
                                             config_for(server), [](Json) {});
        // EXPECT lets the remaining cases run after a mismatch, and the case name in the message
        // tells which one failed.
        EXPECT_EQ(result.ok(), c.accepted) << c.name << ": " << (result.ok() ? "" : result.error());
        if (!result.ok()) {
            EXPECT_EQ(result.error(), "the update package's signature is for another version") << c.name;
        }
    }
}

TEST_F(PackageDownload, PlainHttpPackageIsRefused) {
    const auto server = package_host(package_bytes());
    std::vector<Json> messages;
    // Dropping the five characters of "https" leaves "://" and the rest, so the url differs from a
    // working one in its scheme alone.
    const std::string url = "http" + server.url().substr(5) + "/package.exe";
    const auto result = download_package({url, sign(SignatureFormat::Prehashed), ""}, "0.2.0", config_for(server),
                                         [&](Json message) { messages.push_back(std::move(message)); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "update package url is not https: " + url);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PackageDownload, BrokenTransferFailsWithoutFinished) {
    HttpsTestServer server([](httplib::Server& s) {
        s.Get("/drop.exe", [](const httplib::Request&, httplib::Response& response) {
            // The connection ends before the body is complete, unlike the refused statuses above,
            // where the transfer never begins.
            test::respond_and_drop(response, package_bytes(), 50000);
        });
    });
    const auto outcome = download(server, "/drop.exe", sign(SignatureFormat::Prehashed));
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error(), "request or response body error for url (" + server.url() + "/drop.exe)");
    // How many messages arrive before the break is left open, even none. Only Finished is ruled
    // out, since it stands for a complete transfer.
    for (const auto& message : outcome.messages) EXPECT_NE(message["event"], "Finished");
}

}  // namespace
}  // namespace orlix::self_update
