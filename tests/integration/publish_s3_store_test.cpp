// The S3 store's listing and deletion against a real HTTPS server that
// answers as object stores do: pages followed by their token, keys decoded,
// the folder asked for, and DELETE's answers (gone is gone, anything else is
// named). Ceph's radosgw runs the same in scripts/test-stages/74-publish-s3.sh.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "base/sha256.hpp"
#include "net/client_options.hpp"
#include "support/https_test_server.hpp"
#include "support/publish_fixture.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/stores/channel_store.hpp"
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

// The keys go into the XML as they are, so a caller that wants an encoded key has to pass it
// already encoded. The size is the same for every key, as the tests read just the names.
std::string contents_of(const std::vector<std::string>& keys) {
    std::string xml;
    for (const auto& key : keys) xml += "<Contents><Key>" + key + "</Key><Size>1</Size></Contents>";
    return xml;
}

// EncodingType url tells the client that the keys are percent-encoded and have to be decoded. The
// tail states whether more pages follow and, if so, the token that fetches the next.
std::string page(const std::string& contents, const std::string& tail) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>games</Name><EncodingType>url</EncodingType>" +
           tail + contents + "</ListBucketResult>";
}

// The code and the message of this answer reappear in the store's errors as "AccessDenied: Access
// Denied".
const std::string access_denied =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";

// Each listing request's query, as the server decoded it.
struct Listings {
    // httplib answers requests on worker threads, so handlers take this lock before they add a
    // query.
    std::mutex mutex;
    std::vector<std::map<std::string, std::string>> queries;
};

// The handlers keep a reference to listings, so it has to be declared before the server and
// outlive it.
HttpsTestServer object_store(Listings& listings) {
    return HttpsTestServer([&listings](httplib::Server& server) {
        server.Get("/games", [&listings](const httplib::Request& request, httplib::Response& response) {
            // A copy of the request's parameters. The lookups below may add an empty entry to it,
            // which is why the query is recorded first, as it arrived.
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
            // Asked with count, which adds nothing, because the absence of a token is what marks
            // the request for the first page.
            if (!query.count("continuation-token")) {
                // Two layers of encoding are at work here. The key old+1%2B1.zip stands for "old
                // 1+1.zip", as "+" is a space and %2B a plus. The token's &amp; is XML for a plain
                // "&".
                response.set_content(page(contents_of({"live/windows/old+1%2B1.zip", "live/.revisions/version-history.json/2",
                                                       "live/channels/beta/version-history.json"}),
                                          "<IsTruncated>true</IsTruncated><NextContinuationToken>1/a+b=c&amp;d</NextContinuationToken>"),
                                     "application/xml");
                return;
            }
            // The token comes back whole only if the client encoded it: a bare "+" would arrive as
            // a space and a bare "&" would end the parameter. Either way the answer is 400 and the
            // listing fails.
            if (query["continuation-token"] != token) {
                response.status = 400;
                response.set_content("<Error><Code>InvalidArgument</Code><Message>token</Message></Error>", "application/xml");
                return;
            }
            // live/files/ is a folder marker and not a file, so it must not turn up among the
            // names.
            response.set_content(page(contents_of({"live/files/", "live/windows/1.0.0.base.zip"}),
                                      "<IsTruncated>false</IsTruncated>"),
                                 "application/xml");
        });
        // The route matches the decoded path, so the name is compared with its space and its plus
        // sign and not with their percent codes.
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
            // Every other name counts as gone, which the store must accept as a finished deletion.
            response.status = 404;
            response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
        });
    });
}

TEST(PublishS3Store, ListsEveryPageBelowTheFolderAsStoreNames) {
    Listings listings;
    const auto server = object_store(listings);
    const S3Store store(config_for(server), net::client_options(server.settings()));

    // The result has three layers: an error, no list at all, or a list. That is why the names are
    // reached through two dereferences.
    auto names = store.list_names("");
    ASSERT_TRUE(names.ok()) << names.error();
    ASSERT_TRUE(names->has_value());
    // The names are sorted across both pages, have lost the live/ prefix, and leave out the folder
    // marker and the step record below .revisions.
    EXPECT_EQ(**names, (std::vector<std::string>{"channels/beta/version-history.json", "windows/1.0.0.base.zip",
                                                  "windows/old 1+1.zip"}));
    ASSERT_EQ(listings.queries.size(), 2u);
    // These two parameters ask for the second form of the listing and for encoded keys; without
    // the latter, a key with characters XML cannot hold would break the answer.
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
    // The store adds the missing slash. Without it, the prefix live/empty would also match a
    // neighbour such as live/empty2/.
    EXPECT_EQ(listings.queries.at(0)["prefix"], "live/empty/");

    // A refusal has to stay an error. Read as an empty folder, it would tell the caller that
    // nothing is stored there.
    auto refused = store.list_names("forbidden/");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "The store answered 403 (AccessDenied: Access Denied) to GET (ListObjectsV2) s3://games/live/forbidden/.");

    // One bad key refuses the whole listing instead of being skipped, so no caller works from a
    // list that leaves something out unsaid.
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
    // The server answers 404 here. Taking that as done lets an interrupted clean-up be run again
    // from the start.
    auto again = store.remove_file("windows/gone.zip");
    EXPECT_TRUE(again.ok()) << again.error();
    auto refused = store.remove_file("windows/locked.zip");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The store answered 403 (AccessDenied: Access Denied) to DELETE s3://games/live/windows/locked.zip.");
    // Names that would leave the store's tree never become a request.
    for (const std::string name : {"channels/../windows/1.0.0.base.zip", "../other/x.zip", "windows//x.zip", "./x", "a\\..\\b"}) {
        auto outside = store.remove_file(name);
        ASSERT_FALSE(outside.ok()) << name;
        // Each name breaks the rule in its own way: a ".." in the middle, a ".." at the start, an
        // empty component, a "." component and a backslash.
        EXPECT_EQ(outside.error(), outside_store_text(name));
    }
    const auto requests = server.requests();
    // Just the three deletions above reached the server; the five names of the loop were turned
    // away before any request was made.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "DELETE");
}

// A small object store in memory: PUT, GET (HEAD through it), DELETE, with
// the x-amz-meta-* headers kept. It honours If-None-Match: * only when told
// to, as some servers and gateways do not; and it may state a size of 20
// digits for one key.
struct Objects {
    // The metadata headers are kept apart from the body, so a test can change or drop one without
    // the other.
    struct Object {
        std::string body;
        httplib::Headers meta;
    };
    std::mutex mutex;
    std::map<std::string, Object> stored;
    // Tests switch this between pushes, while no request is running, to turn a well-behaved server
    // into one that silently writes over.
    bool honour_create_only = true;
    std::string huge_length_key;

    // Takes the lock itself, and a std::mutex cannot be locked twice by one thread, so it must not
    // be called while objects.mutex is already held.
    bool has(const std::string& key) {
        std::lock_guard lock(mutex);
        return stored.count(key) != 0;
    }
};

// All routes share the one Objects by reference, and tests look into it and edit it directly
// between requests. It has to outlive the server.
HttpsTestServer object_server(Objects& objects) {
    return HttpsTestServer([&objects](httplib::Server& server) {
        server.Put(R"(/games/(.+))", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            const std::string key = request.matches[1];
            // The write is refused with 412 when three things meet: the promise is kept, the
            // client asked for create-only, and the key exists. With the flag off, the same
            // request falls through and replaces the object with a success, which is how a second
            // lock could be taken.
            if (objects.honour_create_only && request.get_header_value("If-None-Match") == "*" && objects.stored.count(key)) {
                response.status = 412;
                response.set_content("<Error><Code>PreconditionFailed</Code></Error>", "application/xml");
                return;
            }
            Objects::Object object{request.body, {}};
            for (const auto& [name, value] : request.headers) {
                // The header keeps the spelling it arrived with, so both usual spellings of the
                // prefix are looked for.
                if (name.rfind("x-amz-meta-", 0) == 0 || name.rfind("X-Amz-Meta-", 0) == 0) object.meta.emplace(name, value);
            }
            objects.stored[key] = std::move(object);
        });
        // One page of every key below the prefix (a signed store is told by its signatures/).
        server.Get("/games", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            const std::string prefix = request.get_param_value("prefix");
            std::vector<std::string> keys;
            // The map is sorted, so the keys come in the order an object store lists them. They
            // are sent unencoded, which holds as long as the stored names have no characters that
            // need it.
            for (const auto& [key, object] : objects.stored) {
                if (key.rfind(prefix, 0) == 0) keys.push_back(key);
            }
            response.set_content(page(contents_of(keys), "<IsTruncated>false</IsTruncated>"), "application/xml");
        });
        // httplib serves HEAD through the GET routes, so this handler also answers when the client
        // asks just for a size or metadata.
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
            // Just the HEAD answer is altered; a GET of the same key still brings the true body.
            // The 20 digits fit an unsigned 64-bit number, so it is the limit of 19 digits that
            // turns them away and not an overflow.
            if (key == objects.huge_length_key && request.method == "HEAD") {
                response.set_header("Content-Length", "12345678901234567890");
                return;
            }
            response.set_content(it->second.body, "application/octet-stream");
        });
        server.Delete(R"(/games/(.+))", [&objects](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(objects.mutex);
            // Erasing a key that is not there does nothing and still gives 204, as S3 does.
            objects.stored.erase(request.matches[1]);
            response.status = 204;
        });
    });
}

// The four builds below differ in small steps, so that each push has something to publish. From
// the first to the second, Orlix.exe changes, data/b.pak is new and data/a.pak stays.
const test::Tree first_build = {{"Orlix.exe", "exe 1"}, {"data/a.pak", "a 1"}};
const test::Tree second_build = {{"Orlix.exe", "exe 2"}, {"data/a.pak", "a 1"}, {"data/b.pak", "b 2"}};

TEST(PublishS3Push, AServerThatIgnoresCreateOnlyWritesIsRefusedAndLeftUnlocked) {
    Objects objects;
    const auto server = object_server(objects);
    const S3Store store(config_for(server), net::client_options(server.settings()));
    // Provides the build folders and the command context; the files are published to the S3 store
    // above and not to the fixture's own.
    test::PublishFixture f;

    // A server that keeps its promise: the push goes live, the lock goes.
    test::Captured live;
    ASSERT_EQ(run_push({"1.0.0", f.make_build("b1", first_build), BaseRequest::No, 2}, store, live.reporter, f.context),
              Exit::Done)
        << live.last_text();
    EXPECT_TRUE(objects.has("live/version-history.json"));
    EXPECT_FALSE(objects.has("live/publish.lock"));

    objects.honour_create_only = false;
    // A copy, so that it still holds the catalogue of 1.0.0 when it is compared at the end.
    const std::string catalogue = objects.stored.at("live/version-history.json").body;
    test::Captured refused;
    // The lock is what finds the fault: it is created twice, and a server that accepts the second
    // creation cannot keep two pushes apart.
    EXPECT_EQ(run_push({"1.1.0", f.make_build("b2", second_build), BaseRequest::No, 2}, store, refused.reporter, f.context),
              Exit::Failure);
    EXPECT_EQ(refused.last_text(), no_create_only_text("s3://games/live"));
    // The text is checked against its function and also written out in full, so a change to the
    // wording has to be made here too.
    EXPECT_EQ(refused.last_text(),
              "The store s3://games/live let publish.lock be created twice: it does not honour create-only writes "
              "(conditional writes, If-None-Match: *), so it can keep neither two pushes apart nor a published file "
              "from being written over. Use a server or gateway that refuses such a write with 412 or 409.");
    EXPECT_FALSE(objects.has("live/publish.lock")) << "the lock is released";
    // The push stops at the lock, before any archive goes up.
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

    // Set after the first push, which therefore saw true sizes. From here on, the published base
    // reports a size of 20 digits.
    objects.huge_length_key = "live/windows/1.0.0.base.zip";
    auto size = store.size_of("windows/1.0.0.base.zip");
    ASSERT_FALSE(size.ok());
    EXPECT_EQ(size.error(), "The store answered HEAD s3://games/live/windows/1.0.0.base.zip without a size it can be held "
                            "to (Content-Length missing, not a number or longer than 19 digits).");
    test::Captured second;
    // The new push checks the archives that the catalogue already offers, so a bad size on the old
    // base stops it even though that file is not being written.
    EXPECT_EQ(run_push({"1.1.0", f.make_build("b2", second_build), BaseRequest::No, 2}, store, second.reporter, f.context),
              Exit::Failure);
    EXPECT_EQ(second.last_text(), "The store's windows/1.0.0.base.zip cannot be checked: " + size.error());
    EXPECT_FALSE(objects.has("live/publish.lock"));
    // The order matters here: archives go up before the check and the catalogue comes last, so a
    // failure leaves a file nobody is pointed to instead of a catalogue that points to a missing
    // one.
    EXPECT_TRUE(objects.has("live/windows/1.1.0.patch.zip")) << "the archive went up; the catalogue did not move";
}

// Step records carry the hash of the catalogue they replace; tests use this to work out their
// names.
std::string sha256_of(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes);
    return to_hex(sha.finish());
}

// Reads the number from the catalogue's own text. A catalogue without one makes at() throw, which
// fails the test.
std::uint64_t revision_in(const std::string& text) { return parse_json(text).value().at("revision").get<std::uint64_t>(); }

// From the second build, Orlix.exe and data/a.pak change and data/b.pak stays; the fourth build
// then changes Orlix.exe and data/b.pak.
const test::Tree third_build = {{"Orlix.exe", "exe 3"}, {"data/a.pak", "a 3"}, {"data/b.pak", "b 2"}};
const test::Tree fourth_build = {{"Orlix.exe", "exe 4"}, {"data/a.pak", "a 3"}, {"data/b.pak", "b 4"}};

// What other hands do to a store between two pushes; after each, pushes go
// on from the catalogue's own revision (a step is named by the bytes it
// replaces, so no name an earlier history took can stand in the way).
TEST(PublishS3Push, PushesGoOnWhateverElseHappenedToTheStore) {
    struct Case {
        const char* what;
        const char* into;  // "" or a channel
        // Runs with objects.mutex held, so it edits stored directly and must not call has. The
        // folder it receives ends in a slash.
        std::function<void(Objects&, const std::string& folder)> disturb;
        std::uint64_t revision_after;  // of the push that follows
    };
    const Case cases[] = {
        {"the catalogue uploaded again by another client, without metadata or revision", "",
         [](Objects& objects, const std::string& folder) {
             auto& live = objects.stored.at(folder + "version-history.json");
             // Takes the revision out and writes the document back with other spacing and no
             // metadata, as a foreign client would. A missing revision counts as 0, so the next
             // push writes 1.
             Json document = parse_json(live.body).value();
             document.erase("revision");
             live = {document.dump(2), {}};
         },
         1},
        {"a dropped channel made again under the same name", "beta",
         [](Objects& objects, const std::string& folder) { objects.stored.erase(folder + "version-history.json"); }, 1},
        {"the live catalogue deleted and made again", "",
         [](Objects& objects, const std::string& folder) { objects.stored.erase(folder + "version-history.json"); }, 1},
        {"the step records deleted", "",
         [](Objects& objects, const std::string&) {
             // The records are history and not the source of the count: the body still says 2
             // after two pushes, so the next revision is 3.
             std::erase_if(objects.stored, [](const auto& object) { return object.first.starts_with("live/.revisions/"); });
         },
         3},
        {"records and metadata of the earlier protocol", "",
         [](Objects& objects, const std::string& folder) {
             // Steps named by the next revision alone, and a count in metadata
             // above the body's: neither is read any more.
             for (const char* step : {"3", "4", "9"}) objects.stored["live/.revisions/version-history.json/" + std::string(step)] = {"{}", {}};
             // The body says 2 and the metadata 9. The expected 3 shows that the body alone is
             // counted from; with the metadata it would have been 10.
             objects.stored.at(folder + "version-history.json").meta = {{"x-amz-meta-revision", "9"}};
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects objects;
        const auto server = object_server(objects);
        const S3Store s3(config_for(server), net::client_options(server.settings()));
        // Empty for the cases that push to the live store. The channel refers to s3, which is
        // declared first and so outlives it.
        std::optional<ChannelStore> channel;
        if (*c.into) channel.emplace(s3, c.into);
        // The two branches have different types, so one is cast to the shared base to give the
        // conditional a common type and bind a reference without a copy.
        const WritableStore& store = channel ? static_cast<const WritableStore&>(*channel) : s3;
        const std::string folder = *c.into ? "live/channels/" + std::string(c.into) + "/" : "live/";
        test::PublishFixture f;
        // Each version gets a build folder of its own. Failures are reported from inside the
        // lambda, and the trace above names the case they belong to.
        const auto push = [&](const char* version, const test::Tree& files) {
            test::Captured out;
            const Exit exit = run_push({version, f.make_build(std::string("b") + version, files), BaseRequest::No, 2}, store,
                                       out.reporter, f.context);
            EXPECT_EQ(exit, Exit::Done) << version << ": " << out.last_text();
        };
        push("1.0.0", first_build);
        push("1.1.0", second_build);
        {
            std::lock_guard lock(objects.mutex);
            c.disturb(objects, folder);
        }
        // A store without a catalogue starts again from a base.
        const bool again = !objects.has(folder + "version-history.json");
        // After a deleted catalogue the earlier archives are still stored, so the new history
        // starts at 2.0.0, whose names none of them has taken.
        push(again ? "2.0.0" : "1.2.0", again ? first_build : third_build);
        EXPECT_EQ(revision_in(objects.stored.at(folder + "version-history.json").body), c.revision_after);
        push(again ? "2.1.0" : "1.3.0", again ? second_build : fourth_build);
        const std::string live = objects.stored.at(folder + "version-history.json").body;
        // A second push shows that the first left a state that can be continued, and that the
        // count moves on by exactly one.
        EXPECT_EQ(revision_in(live), c.revision_after + 1);
        EXPECT_FALSE(objects.stored.at(folder + "version-history.json").meta.count("x-amz-meta-revision"))
            << "the revision is the body's alone";
    }
}

// A push that took its step and stopped before writing the catalogue: the
// next writer from the same catalogue finishes it when all it offers is
// still there, and otherwise leaves it and takes the next name.
TEST(PublishS3Push, AStoppedPushsStepIsCompletedOnlyWhileItsArchivesAreThere) {
    struct Case {
        const char* what;
        bool archive_pruned;
    };
    // Both cases stage the same stopped push and differ in whether the archive it offers is still
    // stored.
    for (const Case c : {Case{"its archives there", false}, Case{"an archive it offers pruned since", true}}) {
        SCOPED_TRACE(c.what);
        Objects objects;
        const auto server = object_server(objects);
        std::vector<Json> store_lines;
        // The callback collects the lines the store reports about steps it finds. Ordinary pushes
        // add none, since exactly one line is expected at the end.
        const S3Store store(config_for(server), net::client_options(server.settings()),
                            [&](const Json& line, const std::string&) { store_lines.push_back(line); });
        test::PublishFixture f;
        test::Captured first;
        ASSERT_EQ(run_push({"1.0.0", f.make_build("b1", first_build), BaseRequest::No, 2}, store, first.reporter, f.context),
                  Exit::Done);
        const std::string live_1_0 = objects.stored.at("live/version-history.json").body;
        test::Captured stopped;
        ASSERT_EQ(run_push({"1.1.0", f.make_build("b2", second_build), BaseRequest::No, 2}, store, stopped.reporter, f.context),
                  Exit::Done);
        // Rewind: 1.1.0's catalogue stands as the step from 1.0.0's, never written.
        const std::string live_1_1 = objects.stored.at("live/version-history.json").body;
        // The name is made of the file, the new revision 2, the hash of the bytes being replaced,
        // and 1 for the first attempt. Two writers who start from the same catalogue therefore
        // meet at the same name.
        const std::string step = "live/" + S3Store::step_name("version-history.json", 2, sha256_of(live_1_0), 1);
        ASSERT_TRUE(objects.has(step));
        // The step holds the complete next catalogue, and that is what allows another writer to
        // finish it.
        ASSERT_EQ(objects.stored.at(step).body, live_1_1);
        // Putting the old body back leaves what a push stopped between its two writes would leave:
        // the step taken and the catalogue not moved.
        objects.stored.at("live/version-history.json").body = live_1_0;
        if (c.archive_pruned) objects.stored.erase("live/windows/1.1.0.patch.zip");

        test::Captured next;
        const Exit exit = run_push({"1.2.0", f.make_build("b3", third_build), BaseRequest::No, 2}, store, next.reporter, f.context);
        const std::string live = objects.stored.at("live/version-history.json").body;
        if (!c.archive_pruned) {
            // The new push finishes 1.1.0 on behalf of the stopped one and then fails, since the
            // catalogue it had planned against is no longer live. Version 1.2.0 has to be pushed
            // again on top.
            EXPECT_EQ(exit, Exit::Failure);
            EXPECT_EQ(next.last_text(), catalogue_changed_text);
            EXPECT_EQ(live, live_1_1) << "the stopped push's catalogue, completed";
            ASSERT_EQ(store_lines.size(), 1u);
            EXPECT_EQ(store_lines[0]["step"], "completed");
            continue;
        }
        EXPECT_EQ(exit, Exit::Done) << next.last_text();
        EXPECT_EQ(live.find("1.1.0.patch.zip"), std::string::npos) << "the live catalogue names no missing archive";
        // The push started from 1.0.0's catalogue at revision 1, so its own is 2, the same number
        // the abandoned step carries.
        EXPECT_EQ(revision_in(live), 2u);
        ASSERT_EQ(store_lines.size(), 1u);
        EXPECT_EQ(store_lines[0], Json({{"step", "abandoned"},
                                        {"name", "s3://games/" + step},
                                        {"missing", "windows/1.1.0.patch.zip"}}));
        EXPECT_EQ(objects.stored.at(step).body, live_1_1) << "an abandoned step stays as it was";
        // The revision and the hash are the same as in the abandoned name, and just the attempt
        // goes from 1 to 2. The old record is thus neither reused nor written over.
        const std::string taken = "live/" + S3Store::step_name("version-history.json", 2, sha256_of(live_1_0), 2);
        EXPECT_EQ(objects.stored.at(taken).body, live);
    }
}

// Steps already there from the very bytes a writer replaces: what it makes of them.
TEST(PublishS3Store, StepsFromTheSameBytesAreCompletedOnlyForACatalogueWithAllItsArchives) {
    // The replacing catalogue offers 1.0.0, whose base archive is stored below. The missing one
    // offers 9.0.0, which never is, so a step holding it cannot be completed.
    const std::string before = R"({"revision": 1, "versions": []})";
    const std::string mine = R"({"revision": 2, "versions": [{"version": "1.0.0", "type": "base"}]})";
    const std::string missing = R"({"revision": 2, "versions": [{"version": "9.0.0", "type": "base"}]})";
    const std::string manifest_a = R"({"version": "2.0.0"})";
    const std::string manifest_c = R"({"version": "2.0.2"})";
    struct Case {
        const char* what;
        std::string name;
        std::string before;
        std::string mine;
        std::vector<std::string> steps;  // held by the names from the first on
        std::string live_after;
        // Empty when the writer's own text went in; otherwise the full error.
        std::string failure;
    };
    // In the third case the first step is passed over, and the second offers no version, so
    // nothing of it is missing and it is completed: its text goes live instead of the writer's,
    // who is told that the catalogue changed. In the last case twenty names in a row are
    // abandoned, and the writer stops with the live file untouched.
    const Case cases[] = {
        // The release's manifest went A, B and back to A: the old step from A
        // is history, never written again (that would undo what came after).
        {"a manifest's step from the same bytes", "update.json", manifest_a, manifest_c, {R"({"version": "2.0.1"})"},
         manifest_c, ""},
        {"a catalogue's, whose archive is gone", "version-history.json", before, mine, {missing}, mine, ""},
        {"one abandoned, the next completed", "version-history.json", before, mine,
         {missing, R"({"revision": 2, "versions": []})"}, R"({"revision": 2, "versions": []})", catalogue_changed_text},
        {"twenty abandoned", "version-history.json", before, mine, std::vector<std::string>(20, missing), before,
         "The store holds 20 abandoned steps from its version-history.json (s3://games/live/.revisions/"
         "version-history.json/2-" + sha256_of(before) + " and on); look at them before pushing again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects objects;
        const auto server = object_server(objects);
        const S3Store store(config_for(server), net::client_options(server.settings()));
        // A manifest has no revision of its own and its steps are named with 0; a catalogue's
        // carry the revision they lead to, here 2 after 1.
        const std::uint64_t revision = c.name == "update.json" ? 0 : 2;
        objects.stored["live/" + c.name] = {c.before, {}};
        // Stored in every case, so the writer's own catalogue never fails for want of its archive.
        objects.stored["live/windows/1.0.0.base.zip"] = {"base", {}};
        for (unsigned i = 0; i < c.steps.size(); ++i) {
            // Attempts count from 1 without a gap, as the writer goes through the names in that
            // order.
            objects.stored["live/" + S3Store::step_name(c.name, revision, sha256_of(c.before), i + 1)] = {c.steps[i], {}};
        }
        const Status replaced = store.replace_small(c.name, c.before, c.mine);
        // Both outcomes are compared as text, so one line covers the cases that succeed and those
        // that must fail with an exact message.
        EXPECT_EQ(replaced.ok() ? "" : replaced.error(), c.failure);
        EXPECT_EQ(objects.stored.at("live/" + c.name).body, c.live_after);
    }
}

TEST(PublishS3Store, ACatalogueUploadThatIsRedirectedFailsAndIsNeverTakenForWritten) {
    // A gateway that moves every write to a read-only mirror of the store.
    const HttpsTestServer server([](httplib::Server& routes) {
        routes.Get("/games/live/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            // The store has no catalogue yet, which agrees with the std::nullopt passed below as
            // the text to replace.
            response.status = 404;
            response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
        });
        routes.Put("/games/live/version-history.json", [](const httplib::Request&, httplib::Response& response) {
            // Many clients follow a 302 by turning the PUT into a GET. The mirror would then
            // answer 200 without a byte having been stored, and the upload would look like a
            // success.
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
    // The upload has to fail at the redirect itself, so the mirror must never be asked, not even
    // for a read.
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/games/mirror/version-history.json");
}

}  // namespace
}  // namespace orlix::publish
