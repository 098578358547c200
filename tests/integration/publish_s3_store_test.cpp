// The S3 store's listing and deletion against a real HTTPS server that
// answers as object stores do: pages followed by their token, keys decoded,
// the folder asked for, and DELETE's answers (gone is gone, anything else is
// named). Ceph's radosgw runs the same in scripts/test-stages/74-publish-s3.sh.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "net/client_options.hpp"
#include "support/https_test_server.hpp"
#include "support/publish_fixture.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/stores/s3_store.hpp"
#include "tools/publish/stores/store_lock.hpp"

namespace orlix::publish {
namespace {

using test::HttpsTestServer;

S3Config config_for(const HttpsTestServer& server) {
    S3Config config;
    config.endpoint = server.url();
    config.bucket = "games";
    config.prefix = "live";
    config.access_key = "AK";
    config.secret_key = "SK";
    return config;
}

std::string contents_of(const std::vector<std::string>& keys) {
    std::string xml;
    for (const auto& key : keys) xml += "<Contents><Key>" + key + "</Key><Size>1</Size></Contents>";
    return xml;
}

std::string page(const std::string& contents, const std::string& tail) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>games</Name><EncodingType>url</EncodingType>" +
           tail + contents + "</ListBucketResult>";
}

const std::string access_denied =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";

// Each listing request's query, as the server decoded it.
struct Listings {
    std::mutex mutex;
    std::vector<std::map<std::string, std::string>> queries;
};

HttpsTestServer object_store(Listings& listings) {
    return HttpsTestServer([&listings](httplib::Server& server) {
        server.Get("/games", [&listings](const httplib::Request& request, httplib::Response& response) {
            std::map<std::string, std::string> query(request.params.begin(), request.params.end());
            {
                std::lock_guard lock(listings.mutex);
                listings.queries.push_back(query);
            }
            const std::string prefix = query["prefix"];
            if (prefix == "live/forbidden/") {
                response.status = 403;
                response.set_content(access_denied, "application/xml");
                return;
            }
            if (prefix == "live/climb/") {
                // A key whose ".." would make it another file of the store.
                response.set_content(page(contents_of({"live/climb/a.zip", "live/channels/../windows/1.0.0.base.zip"}),
                                          "<IsTruncated>false</IsTruncated>"),
                                     "application/xml");
                return;
            }
            if (prefix == "live/empty/") {
                response.set_content(page("", "<KeyCount>0</KeyCount><IsTruncated>false</IsTruncated>"), "application/xml");
                return;
            }
            // Two pages; the token holds what a query must encode.
            const std::string token = "1/a+b=c&d";
            if (!query.count("continuation-token")) {
                response.set_content(page(contents_of({"live/windows/old+1%2B1.zip", "live/.revisions/version-history.json/2",
                                                       "live/channels/beta/version-history.json"}),
                                          "<IsTruncated>true</IsTruncated><NextContinuationToken>1/a+b=c&amp;d</NextContinuationToken>"),
                                     "application/xml");
                return;
            }
            if (query["continuation-token"] != token) {
                response.status = 400;
                response.set_content("<Error><Code>InvalidArgument</Code><Message>token</Message></Error>", "application/xml");
                return;
            }
            response.set_content(page(contents_of({"live/files/", "live/windows/1.0.0.base.zip"}),
                                      "<IsTruncated>false</IsTruncated>"),
                                 "application/xml");
        });
        server.Delete(R"(/games/live/windows/(.+))", [](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1];
            if (name == "old 1+1.zip") {
                response.status = 204;
                return;
            }
            if (name == "locked.zip") {
                response.status = 403;
                response.set_content(access_denied, "application/xml");
                return;
            }
            response.status = 404;
            response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
        });
    });
}

TEST(PublishS3Store, ListsEveryPageBelowTheFolderAsStoreNames) {
    Listings listings;
    const auto server = object_store(listings);
    const S3Store store(config_for(server), net::client_options(server.settings()));

    auto names = store.list_names("");
    ASSERT_TRUE(names.ok()) << names.error();
    ASSERT_TRUE(names->has_value());
    EXPECT_EQ(**names, (std::vector<std::string>{"channels/beta/version-history.json", "windows/1.0.0.base.zip",
                                                  "windows/old 1+1.zip"}));
    ASSERT_EQ(listings.queries.size(), 2u);
    EXPECT_EQ(listings.queries[0]["list-type"], "2");
    EXPECT_EQ(listings.queries[0]["encoding-type"], "url");
    EXPECT_EQ(listings.queries[0]["prefix"], "live/");
    EXPECT_EQ(listings.queries[1]["continuation-token"], "1/a+b=c&d");

    // A folder without its "/" is still the folder.
    listings.queries.clear();
    auto empty = store.list_names("empty");
    ASSERT_TRUE(empty.ok()) << empty.error();
    ASSERT_TRUE(empty->has_value()) << "a missing folder lists as empty, as in a directory store";
    EXPECT_TRUE((*empty)->empty());
    EXPECT_EQ(listings.queries.at(0)["prefix"], "live/empty/");

    auto refused = store.list_names("forbidden/");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "The store answered 403 (AccessDenied: Access Denied) to GET (ListObjectsV2) s3://games/live/forbidden/.");

    auto climbing = store.list_names("climb/");
    ASSERT_FALSE(climbing.ok());
    EXPECT_EQ(climbing.error(), "The listing of s3://games/live/climb/ cannot be read: it names "
                                "\"channels/../windows/1.0.0.base.zip\", which leaves the store's tree (an empty, \".\" or "
                                "\"..\" component, or a backslash).");
}

TEST(PublishS3Store, DeleteTakesAnObjectAlreadyGoneAsDoneAndNamesAnyOtherAnswer) {
    Listings listings;
    const auto server = object_store(listings);
    const S3Store store(config_for(server), net::client_options(server.settings()));

    EXPECT_TRUE(store.remove_file("windows/old 1+1.zip").ok());
    auto again = store.remove_file("windows/gone.zip");
    EXPECT_TRUE(again.ok()) << again.error();
    auto refused = store.remove_file("windows/locked.zip");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The store answered 403 (AccessDenied: Access Denied) to DELETE s3://games/live/windows/locked.zip.");
    // Names that would leave the store's tree never become a request.
    for (const std::string name : {"channels/../windows/1.0.0.base.zip", "../other/x.zip", "windows//x.zip", "./x", "a\\..\\b"}) {
        auto outside = store.remove_file(name);
        ASSERT_FALSE(outside.ok()) << name;
        EXPECT_EQ(outside.error(), outside_store_text(name));
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "DELETE");
}

// A small object store in memory: PUT, GET (HEAD through it), DELETE, with
// the x-amz-meta-* headers kept. It honours If-None-Match: * only when told
// to, as some servers and gateways do not; and it may state a size of 20
// digits for one key.
struct Objects {
    struct Object {
        std::string body;
        httplib::Headers meta;
    };
    std::mutex mutex;
    std::map<std::string, Object> stored;
    bool honour_create_only = true;
    std::string huge_length_key;

    bool has(const std::string& key) {
        std::lock_guard lock(mutex);
        return stored.count(key) != 0;
    }
};

HttpsTestServer object_server(Objects& objects) {
    return HttpsTestServer([&objects](httplib::Server& server) {
        server.Put(R"(/games/(.+))", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            const std::string key = request.matches[1];
            if (objects.honour_create_only && request.get_header_value("If-None-Match") == "*" && objects.stored.count(key)) {
                response.status = 412;
                response.set_content("<Error><Code>PreconditionFailed</Code></Error>", "application/xml");
                return;
            }
            Objects::Object object{request.body, {}};
            for (const auto& [name, value] : request.headers) {
                if (name.rfind("x-amz-meta-", 0) == 0 || name.rfind("X-Amz-Meta-", 0) == 0) object.meta.emplace(name, value);
            }
            objects.stored[key] = std::move(object);
        });
        // One page of every key below the prefix (a signed store is told by its signatures/).
        server.Get("/games", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            const std::string prefix = request.get_param_value("prefix");
            std::vector<std::string> keys;
            for (const auto& [key, object] : objects.stored) {
                if (key.rfind(prefix, 0) == 0) keys.push_back(key);
            }
            response.set_content(page(contents_of(keys), "<IsTruncated>false</IsTruncated>"), "application/xml");
        });
        server.Get(R"(/games/(.+))", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            const std::string key = request.matches[1];
            const auto it = objects.stored.find(key);
            if (it == objects.stored.end()) {
                response.status = 404;
                response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
                return;
            }
            for (const auto& [name, value] : it->second.meta) response.set_header(name, value);
            if (key == objects.huge_length_key && request.method == "HEAD") {
                response.set_header("Content-Length", "12345678901234567890");
                return;
            }
            response.set_content(it->second.body, "application/octet-stream");
        });
        server.Delete(R"(/games/(.+))", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            objects.stored.erase(request.matches[1]);
            response.status = 204;
        });
    });
}

const test::Tree first_build = {{"Orlix.exe", "exe 1"}, {"data/a.pak", "a 1"}};
const test::Tree second_build = {{"Orlix.exe", "exe 2"}, {"data/a.pak", "a 1"}, {"data/b.pak", "b 2"}};

TEST(PublishS3Push, AServerThatIgnoresCreateOnlyWritesIsRefusedAndLeftUnlocked) {
    Objects objects;
    const auto server = object_server(objects);
    const S3Store store(config_for(server), net::client_options(server.settings()));
    test::PublishFixture f;

    // A server that keeps its promise: the push goes live, the lock goes.
    test::Captured live;
    ASSERT_EQ(run_push({"1.0.0", f.make_build("b1", first_build), BaseRequest::No, 2}, store, live.reporter, f.context),
              Exit::Done)
        << live.last_text();
    EXPECT_TRUE(objects.has("live/version-history.json"));
    EXPECT_FALSE(objects.has("live/publish.lock"));

    objects.honour_create_only = false;
    const std::string catalogue = objects.stored.at("live/version-history.json").body;
    test::Captured refused;
    EXPECT_EQ(run_push({"1.1.0", f.make_build("b2", second_build), BaseRequest::No, 2}, store, refused.reporter, f.context),
              Exit::Failure);
    EXPECT_EQ(refused.last_text(), no_create_only_text("s3://games/live"));
    EXPECT_EQ(refused.last_text(),
              "The store s3://games/live let publish.lock be created twice: it does not honour create-only writes "
              "(conditional writes, If-None-Match: *), so it can keep neither two pushes apart nor a published file "
              "from being written over. Use a server or gateway that refuses such a write with 412 or 409.");
    EXPECT_FALSE(objects.has("live/publish.lock")) << "the lock is released";
    EXPECT_FALSE(objects.has("live/windows/1.1.0.patch.zip"));
    EXPECT_EQ(objects.stored.at("live/version-history.json").body, catalogue);
}

TEST(PublishS3Push, ASizeTooLongToBeOneFailsThePushAndReleasesTheLock) {
    Objects objects;
    const auto server = object_server(objects);
    const S3Store store(config_for(server), net::client_options(server.settings()));
    test::PublishFixture f;
    test::Captured first;
    ASSERT_EQ(run_push({"1.0.0", f.make_build("b1", first_build), BaseRequest::No, 2}, store, first.reporter, f.context),
              Exit::Done)
        << first.last_text();

    objects.huge_length_key = "live/windows/1.0.0.base.zip";
    auto size = store.size_of("windows/1.0.0.base.zip");
    ASSERT_FALSE(size.ok());
    EXPECT_EQ(size.error(), "The store answered HEAD s3://games/live/windows/1.0.0.base.zip without a size it can be held "
                            "to (Content-Length missing, not a number or longer than 19 digits).");
    test::Captured second;
    EXPECT_EQ(run_push({"1.1.0", f.make_build("b2", second_build), BaseRequest::No, 2}, store, second.reporter, f.context),
              Exit::Failure);
    EXPECT_EQ(second.last_text(), "The store's windows/1.0.0.base.zip cannot be checked: " + size.error());
    EXPECT_FALSE(objects.has("live/publish.lock"));
    EXPECT_TRUE(objects.has("live/windows/1.1.0.patch.zip")) << "the archive went up; the catalogue did not move";
}

TEST(PublishS3Store, ACatalogueUploadThatIsRedirectedFailsAndIsNeverTakenForWritten) {
    // A gateway that moves every write to a read-only mirror of the store.
    const HttpsTestServer server([](httplib::Server& routes) {
        routes.Get("/games/live/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
        });
        routes.Put("/games/live/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/games/mirror/version-history.json", 302);
        });
        routes.Get("/games/mirror/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
    });
    const S3Store store(config_for(server), net::client_options(server.settings()));

    auto replaced = store.replace_catalogue(std::nullopt, "{\"versions\": []}");
    ASSERT_FALSE(replaced.ok()) << "a redirected upload was reported as written";
    EXPECT_EQ(replaced.error(), "error following redirect for url (" + server.url() + "/games/live/version-history.json)");
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/games/mirror/version-history.json");
}

}  // namespace
}  // namespace orlix::publish
