// The self-update module's commands as the page calls them: the update handle,
// the verified package under a handle of its own, the progress channel, and
// no handle at all when the signature fails. orlix-invoke answers the check
// against a local update host.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "app/app.hpp"
#include "support/https_test_server.hpp"
#include "support/invoke_runner.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace orlix {
namespace {

using test::HttpsTestServer;

class RecordingPages final : public modules::PageChannel, public modules::HostServices, public EventSink {
public:
    void call_page(modules::PageId page, modules::CallbackId callback, std::string message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::to_string(page) + "/" + std::to_string(callback) + " " + message);
    }
    Status open_uri(const std::string&) override { return fail("no"); }
    Status reveal_item(const std::string&) override { return fail("no"); }
    Status restart() override { return fail("no"); }
    void emit(std::string_view, std::string) override {}

    // Returns a copy made under the lock, so the caller can index it freely even if another
    // message arrives.
    std::vector<std::string> messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// Turns the callback form of App::call into a blocking one: the callback fulfils the promise and
// get() waits for it. Capturing the local promise by reference holds because the function does not
// return before the answer is there. A callback that never ran would hang the test. The 9 is the
// page the command comes from, seen again as the first number of the recorded messages.
Result<Json> call(App& app, std::string_view name, Json args) {
    std::promise<Result<std::string>> answer;
    app.call(name, std::move(args), 9, [&](Result<std::string> result) { answer.set_value(std::move(result)); });
    auto result = answer.get_future().get();
    // A command's failure is passed on unchanged. A success is JSON text, so parsing it can still
    // produce a failure of its own.
    if (!result) return result.failure();
    return parse_json(*result);
}

// A local update host: /update.json and /Launcher. The manifest names the
// host's own URL, so it is set once the host runs.
struct UpdateHost {
    // Shared with the /update.json handler, which reads it at request time, so a test can publish
    // again while the server runs. Nothing locks it: change it only when no request is under way.
    // It stands before the server because members are initialised in declaration order and the
    // handler copies this pointer.
    std::shared_ptr<std::string> manifest = std::make_shared<std::string>();
    std::string package;
    HttpsTestServer server;

    // The handlers capture the manifest pointer and a copy of the package instead of this struct.
    // The package is therefore fixed at construction, while the manifest can still change.
    explicit UpdateHost(std::string package_bytes)
        : package(std::move(package_bytes)),
          server([m = manifest, p = package](httplib::Server& s) {
              s.Get("/update.json", [m](const httplib::Request&, httplib::Response& response) {
                  response.set_content(*m, "application/json");
              });
              s.Get("/Launcher", [p](const httplib::Request&, httplib::Response& response) {
                  response.set_content(p, "application/octet-stream");
              });
          }) {}
};

class UpdaterCommands : public ::testing::Test {
protected:
    void SetUp() override {
        keys = test::make_minisign_key_pair(dir.path(), "publisher");
        other_keys = test::make_minisign_key_pair(dir.path(), "other");
        // The file must hold the same bytes that the tests give to UpdateHost, since the signature
        // is made over this file while the host serves its own copy.
        test::write_file(dir / "Launcher", package);
    }

    // Publishes `version` on the host for `platform`, signed by `signer`.
    void publish(UpdateHost& host, const std::string& version, const test::MinisignKeyPair& signer,
                 const std::string& platform = "linux-x86_64") {
        // The signature covers the package file and no trusted comment is passed, so the same
        // package can be announced as 0.2.0 or as 0.1.9.
        const auto signature = test::minisign_sign(signer, dir / "Launcher", test::SignatureFormat::Prehashed);
        *host.manifest = R"({"version":")" + version +
                         R"(","notes":"n","pub_date":"2026-05-01T12:00:00Z","platforms":{")" + platform + R"(":{"url":")" +
                         host.server.url() + R"(/Launcher","signature":")" + signature + R"("}}})";
    }

    Settings settings_for(const UpdateHost& host) {
        Settings settings = host.server.settings();
        // Only the publisher pair is trusted, which is what makes a package signed with other_keys
        // fail.
        settings.update_public_key = keys.public_key_base64;
        return settings;
    }

    const std::string package = "\x7f" "ELF new launcher";
    test::TempDir dir;
    test::MinisignKeyPair keys;
    test::MinisignKeyPair other_keys;
    RecordingPages pages;
    modules::EventListeners listeners;
};

TEST_F(UpdaterCommands, CheckThenDownloadKeepsTheVerifiedPackageUnderANewHandle) {
    UpdateHost host(package);
    publish(host, "0.2.0", keys);
    // One object fills three of the four parts, which is why RecordingPages implements the page
    // channel, the host services and the event sink.
    App app(settings_for(host), AppParts{pages, listeners, pages, pages});

    const auto update = call(app, "plugin:updater|check", Json::object());
    ASSERT_TRUE(update.ok()) << update.error();
    ASSERT_TRUE(update->is_object()) << update->dump();
    // This is the running launcher's own version, so the expectation has to move with it.
    EXPECT_EQ((*update)["currentVersion"], "0.1.9");
    EXPECT_EQ((*update)["version"], "0.2.0");
    EXPECT_EQ((*update)["date"], "2026-05-01T12:00:00Z");
    EXPECT_EQ((*update)["body"], "n");
    // The manifest is parsed as well, so JSON values are compared and not their spelling.
    EXPECT_EQ((*update)["rawJson"], *parse_json(*host.manifest));
    const auto rid = (*update)["rid"].get<std::uint32_t>();

    // The channel text names callback 5 of the calling page. The answer is a handle to the bytes,
    // not the bytes themselves.
    const auto bytes_rid = call(app, "plugin:updater|download", Json{{"rid", rid}, {"onEvent", "__CHANNEL__:5"}});
    ASSERT_TRUE(bytes_rid.ok()) << bytes_rid.error();
    ASSERT_TRUE(bytes_rid->is_number_unsigned());
    EXPECT_NE(bytes_rid->get<std::uint32_t>(), rid);
    // Downloading does not use up the update handle, so the update and the package are both held
    // now.
    EXPECT_EQ(app.resources().size(), 2u);

    const auto messages = pages.messages();
    ASSERT_GE(messages.size(), 3u);
    // The package is 17 bytes long and arrives as one chunk, so contentLength and chunkLength are
    // both 17.
    EXPECT_EQ(messages.front(), R"(9/5 {"event":"Started","data":{"contentLength":)" + std::to_string(package.size()) + "}}");
    EXPECT_EQ(messages[1], R"(9/5 {"event":"Progress","data":{"chunkLength":)" + std::to_string(package.size()) + "}}");
    EXPECT_EQ(messages.back(), R"(9/5 {"event":"Finished"})");

    // The page drops both handles.
    EXPECT_TRUE(call(app, "plugin:resources|close", Json{{"rid", *bytes_rid}}).ok());
    EXPECT_TRUE(call(app, "plugin:resources|close", Json{{"rid", rid}}).ok());
    EXPECT_EQ(app.resources().size(), 0u);
}

TEST_F(UpdaterCommands, PackageSignedWithAnotherKeyLeavesNoHandle) {
    UpdateHost host(package);
    publish(host, "0.2.0", other_keys);
    App app(settings_for(host), AppParts{pages, listeners, pages, pages});

    // The check succeeds although the signature is by the wrong key, since that only comes to
    // light at the download.
    const auto update = call(app, "plugin:updater|check", Json::object());
    ASSERT_TRUE(update.ok() && update->is_object()) << (update.ok() ? update->dump() : update.error());
    const auto downloaded = call(app, "plugin:updater|download", Json{{"rid", (*update)["rid"]}, {"onEvent", "__CHANNEL__:5"}});
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(downloaded.error(), "the update is signed with another key");
    // Finished reports the end of the transfer, not a verified package, so it is sent even here.
    EXPECT_EQ(pages.messages().back(), R"(9/5 {"event":"Finished"})");
    EXPECT_EQ(app.resources().size(), 1u);  // the update handle alone
}

TEST_F(UpdaterCommands, HandlesAreCheckedByKind) {
    UpdateHost host(package);
    publish(host, "0.2.0", keys);
    App app(settings_for(host), AppParts{pages, listeners, pages, pages});
    const auto update = call(app, "plugin:updater|check", Json::object());
    ASSERT_TRUE(update.ok() && update->is_object());
    // Kept as Json so it can go straight into the arguments, and dump() gives its digits for the
    // expected error.
    const auto rid = (*update)["rid"];

    // An update handle is no package, and an unknown number is neither.
    auto installed = call(app, "plugin:updater|install", Json{{"updateRid", rid}, {"bytesRid", rid}});
    ASSERT_FALSE(installed.ok());
    // The number exists, yet the error reads the same as for an unknown one: a handle of the wrong
    // kind counts as invalid.
    EXPECT_EQ(installed.error(), "resource id " + rid.dump() + " is invalid");
    auto downloaded = call(app, "plugin:updater|download", Json{{"rid", 77}, {"onEvent", "__CHANNEL__:5"}});
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(downloaded.error(), "resource id 77 is invalid");
    // The handle is valid this time, so the missing onEvent is the only thing wrong.
    downloaded = call(app, "plugin:updater|download", Json{{"rid", rid}});
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(downloaded.error(), "invalid args `onEvent` for command `download`: command download missing required key onEvent");
}

// The subject looks up its own platform in the manifest.
TEST_F(UpdaterCommands, InvokeAnswersTheHandleForANewerVersionAndNullForAnEqualOne) {
    const std::string platform = test::invoke_subject() == test::InvokeSubject::Wine ? "windows-x86_64" : "linux-x86_64";
    UpdateHost host(package);
    // The subject is a process of its own, so the host's address and its certificate authority
    // reach it through the environment.
    const std::map<std::string, std::string> environment{{"ORLIX_UPDATE_URL", host.server.url() + "/update.json"},
                                                         {"ORLIX_CA_FILE", test::subject_path(host.server.ca_file())}};
    publish(host, "0.2.0", keys, platform);
    auto output = test::run_invoke({"plugin:updater|check"}, environment);
    ASSERT_EQ(output.exit_status, 0) << (output.lines.empty() ? output.stderr_text : output.last_line());
    // rfind with position 0 is a starts-with test. The comparison stops before the manifest, whose
    // url and signature belong to this run. The handle is 1 because it is the first one in a new
    // process.
    EXPECT_EQ(output.last_line().rfind(R"({"ok":{"rid":1,"currentVersion":"0.1.9","version":"0.2.0","date":"2026-05-01T12:00:00Z","body":"n","rawJson":)", 0), 0u)
        << output.last_line();

    // Publishing again only replaces the manifest text; the server keeps running and the next
    // process fetches the new one.
    publish(host, "0.1.9", keys, platform);
    output = test::run_invoke({"plugin:updater|check"}, environment);
    EXPECT_EQ(output.last_line(), R"({"ok":null})");
    EXPECT_EQ(output.exit_status, 0);
}

// A launcher whose executable sits where its user may not write (a package
// manager's install in a system directory) could never apply an update: its
// check answers null and asks no one. The same program where that user may
// write is offered the update, so the difference is the directory alone.
TEST_F(UpdaterCommands, LauncherThatCannotReplaceItsOwnExecutableIsOfferedNoUpdate) {
    if (test::invoke_subject() != test::InvokeSubject::Native) GTEST_SKIP() << "the Linux launcher replaces its executable itself";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run orlix-invoke as an unprivileged user";
    namespace fs = std::filesystem;
    // Owned by root: others may read and enter, not write.
    constexpr auto system_dir = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    // The unprivileged user has to pass through this directory to reach the program and the trust
    // file below it.
    fs::permissions(dir.path(), system_dir);
    UpdateHost host(package);
    // The certificate is copied here and given its own mode, so that the other user can surely
    // read it.
    fs::copy_file(host.server.ca_file(), dir / "trust.pem");
    fs::permissions(dir / "trust.pem", system_dir);
    publish(host, "0.2.0", keys);
    const std::map<std::string, std::string> environment{{"ORLIX_UPDATE_URL", host.server.url() + "/update.json"},
                                                         {"ORLIX_CA_FILE", (dir / "trust.pem").string()},
                                                         {"HOME", dir.path().string()}};
    // Installs a copy of orlix-invoke into `install_dir` and runs its check as the user nobody.
    const auto check_as_nobody = [&](const fs::path& install_dir, fs::perms install_dir_perms) {
        fs::create_directory(install_dir);
        fs::copy_file(test::native_invoke_path(), install_dir / "orlix-invoke");
        // Set explicitly after creation, because the umask can take bits away from a new
        // directory: 0777 might otherwise end up as 0755 and the second case would lose its point.
        fs::permissions(install_dir, install_dir_perms);
        // Clearing the groups matters as much as changing the ids, since root's supplementary
        // groups could still grant access.
        return test::run_command({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  (install_dir / "orlix-invoke").string(), "plugin:updater|check"},
                                 environment);
    };

    const auto packaged = check_as_nobody(dir / "system-bin", system_dir);
    ASSERT_FALSE(packaged.lines.empty()) << packaged.stderr_text;
    EXPECT_EQ(packaged.last_line(), R"({"ok":null})");
    EXPECT_EQ(packaged.exit_status, 0);

    // With mode 0777 the user may write although root owns the directory. Being offered 0.2.0 here
    // also shows that the null above did not come from an unreachable host.
    const auto own = check_as_nobody(dir / "own-bin", fs::perms::all);
    ASSERT_FALSE(own.lines.empty()) << own.stderr_text;
    EXPECT_EQ(own.last_line().rfind(R"({"ok":{"rid":1,"currentVersion":"0.1.9","version":"0.2.0")", 0), 0u)
        << own.last_line();
}

}  // namespace
}  // namespace orlix
