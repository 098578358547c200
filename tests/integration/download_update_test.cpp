// download_update end to end against a real HTTPS content store with real archives.

#include "commands/updater/update_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "commands/updater/check_version.hpp"
#include "commands/updater/install_guard.hpp"
#include "support/content_store.hpp"
#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ContentStore;
using test::RecordingEventSink;
using test::TempDir;
using test::catalogue_json;
using test::make_zip_bytes;
using test::read_file;
using test::write_file;

// The UTF-8 bytes of the ellipsis character, written as escapes so that they do not depend on how
// the compiler reads this source. The events' messages must end in these three bytes, not in three
// full stops.
const std::string ellipsis = "\xE2\x80\xA6";

// The latest version is 1.2.0 and the current base is 1.0.0, so an empty directory gets only the
// base, while an installed 1.0.0 gets 1.1.0 and then 1.2.0. The last entry's kind is "full", yet
// it follows 1.1.0 and is requested as 1.2.0.patch.zip like the entry before it.
const std::string two_patch_catalogue = catalogue_json(
    "1.2.0", "1.0.0", {{"1.0.0", "base"}, {"1.1.0", "patch", "1.0.0"}, {"1.2.0", "full", "1.1.0"}});

// A base archive large enough to arrive in many chunks.
std::string base_archive() {
    // Four entries, the directory included, which is why a run over this archive reports
    // extraction as 1/4 to 4/4. Adding or removing an entry changes those expected lines. The
    // pak's 3 MiB (3145728 bytes) make up nearly the whole archive, and the list has CRLF line
    // ends so that this form gets read too.
    return make_zip_bytes(json::array({
        {{"name", "data/"}},
        {{"name", "data/a.pak"}, {"size", 3 << 20}},
        {{"name", "Orlix.exe"}, {"data", "game 1.0.0"}, {"method", "deflate"}},
        {{"name", "manifest.txt"}, {"data", "Orlix.exe\r\ndata/a.pak\r\n"}},
    }));
}

// Runs download_update to its end inside the constructor, so a test that holds one of these only
// looks at a finished run. The event sink is a member and so keeps the recorded events after the
// call, and the constructing thread's id is kept so that a test can tell which events came from
// another thread.
struct UpdateRun {
    RecordingEventSink events;
    platform::SystemPlatform platform;
    Runtime runtime;
    Status outcome;
    std::thread::id caller;

    UpdateRun(const Settings& settings, const fs::path& dir) {
        caller = std::this_thread::get_id();
        outcome = download_update(dir, CommandContext{settings, events, runtime, platform.get()});
    }
    UpdateRun(const Settings& settings, const fs::path& dir, const platform::DiskSpace& disk) {
        caller = std::this_thread::get_id();
        const auto& system = platform.get();
        // Only the disk is replaced. Credentials, locations and processes stay those of the real
        // system, so a test with a fake disk differs from the others in the free-space answer
        // alone.
        const platform::Platform with_disk{system.credentials, system.locations, system.processes, disk};
        outcome = download_update(dir, CommandContext{settings, events, runtime, with_disk});
    }
};

// A disk of `capacity` bytes that holds nothing but the installation: what is
// free is the capacity less the size of every file below `dir`. The download
// must stop on its own, so no real disk is filled.
class SmallDisk final : public platform::DiskSpace {
public:
    // The directory must exist by the time the disk is asked, because the recursive iterator
    // throws on a missing path. It may be a parent of the installation, as in the test that uses
    // this class, and then everything below that parent counts as used.
    SmallDisk(fs::path dir, std::uint64_t capacity) : m_dir(std::move(dir)), m_capacity(capacity) {}
    // Ignores the path it is asked about and measures the tree anew on each call, so the answer
    // shrinks as the download writes its file.
    Result<std::uint64_t> available_bytes(const fs::path&) const override {
        std::uint64_t used = 0;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir)) {
            if (entry.is_regular_file()) used += entry.file_size();
        }
        // Clamped at zero because the subtraction is unsigned: with a capacity of 100 and 120
        // bytes used it would wrap to a huge number, and a full disk would look empty.
        return used < m_capacity ? m_capacity - used : 0;
    }

private:
    fs::path m_dir;
    std::uint64_t m_capacity;
};

// A disk that cannot be asked.
class SilentDisk final : public platform::DiskSpace {
public:
    // Returns an error, not a size of zero. Zero would mean a full disk and stop the download,
    // whereas a failed query must let it go on.
    Result<std::uint64_t> available_bytes(const fs::path&) const override { return fail("Input/output error (os error 5)"); }
};

// Keeps the order in which the events were recorded, which the progress checks and the uses of
// front() and back() depend on.
std::vector<test::RecordedEvent> of_phase(const std::vector<test::RecordedEvent>& events, const std::string& phase) {
    std::vector<test::RecordedEvent> picked;
    for (const auto& e : events) {
        if (e.payload["phase"] == phase) picked.push_back(e);
    }
    return picked;
}

// Within one archive progress climbs to the body's size and total never changes.
void expect_download_events(const std::vector<test::RecordedEvent>& downloading, const std::string& version,
                            std::uint64_t size, std::uint64_t total) {
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on after a
    // failure here.
    ASSERT_FALSE(downloading.empty());
    // Starting at zero with a strict comparison means that the first event must already report
    // bytes. The metadata event has phase "downloading" too, but with progress 0, so callers erase
    // it before they pass the list.
    std::uint64_t previous = 0;
    for (const auto& e : downloading) {
        EXPECT_EQ(e.payload["message"], "Downloading v" + version + ellipsis);
        EXPECT_EQ(e.payload["total"].get<std::uint64_t>(), total);
        EXPECT_GT(e.payload["progress"].get<std::uint64_t>(), previous) << "progress grows with every chunk";
        previous = e.payload["progress"].get<std::uint64_t>();
    }
    EXPECT_EQ(previous, size);
}

// What a run left in the staging directory, by name.
std::vector<std::string> staged_names(const fs::path& dir) {
    // Sorted because directory iteration has no defined order. The staging directory must exist,
    // since the iterator throws otherwise.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / ".patch_tmp")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Lays down the files that make a directory count as an installation. The run plans from
// version.txt, and the manifest is the list of installed files that later patches are compared
// with. Files named in the manifest, other than the executable, are left for the test to write.
void install_version(const fs::path& dir, const std::string& version, const std::string& manifest) {
    write_file(dir / "Orlix.exe", "game " + version);
    write_file(dir / "version.txt", version);
    write_file(dir / "manifest.txt", manifest);
}

// Installing from nothing ends at the base even though newer patches exist. The closing event
// still names the catalogue's latest version, 1.2.0, while version.txt says 1.0.0, and
// check_version afterwards reports an update as available.
TEST(DownloadUpdate, FreshInstallStopsAtCurrentBase) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    const std::string archive = base_archive();
    store.put_archive("1.0.0.base.zip", archive);
    TempDir dir;
    const fs::path game = dir / "nested" / "game";

    UpdateRun run(store.settings(), game);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();

    const auto events = run.events.events();
    // One metadata event, at least one download event, four extraction events and one closing
    // event make seven. This has to be a fatal assertion because the tail below is cut at end
    // minus five.
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(events.front().payload_text,
              R"({"phase":"downloading","progress":0,"total":0,"message":"Fetching update metadata…"})");
    auto downloading = of_phase(events, "downloading");
    // Drops the metadata event, whose progress of 0 and different message would fail the checks
    // for the archive's own events.
    downloading.erase(downloading.begin());
    // A single event would also end at the right size, so this is what shows that progress is
    // reported while the body arrives and not just once at its end.
    EXPECT_GT(downloading.size(), 1u);
    expect_download_events(downloading, "1.0.0", archive.size(), archive.size());

    const auto lines = run.events.lines();
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"extracting 1/4 Extracting files" + ellipsis + " (1/4)",
                                              "extracting 2/4 Extracting files" + ellipsis + " (2/4)",
                                              "extracting 3/4 Extracting files" + ellipsis + " (3/4)",
                                              "extracting 4/4 Extracting files" + ellipsis + " (4/4)",
                                              "done 0/0 v1.2.0 ready"}));
    for (const auto& e : of_phase(events, "extracting")) EXPECT_NE(e.thread, run.caller) << "extraction on the blocking pool";

    EXPECT_EQ(read_file(game / "version.txt"), "1.0.0");
    EXPECT_EQ(read_file(game / "Orlix.exe"), "game 1.0.0");
    EXPECT_EQ(fs::file_size(game / "data" / "a.pak"), 3u << 20);
    EXPECT_FALSE(fs::exists(game / ".patch_tmp"));
    // The list is compared whole and in order: the catalogue first, then the base, and no request
    // for either patch.
    EXPECT_EQ(store.requested_paths(), (std::vector<std::string>{"/version-history.json", "/windows/1.0.0.base.zip"}));

    auto status = check_version(store.settings(), game.string());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->status, "update_available");
}

// Two patches are applied to an installed 1.0.0, each with its own file list. A file goes away
// when a newer list no longer names it, not because an archive says so.
TEST(DownloadUpdate, ChainOfPatchesIsInstalledInOrder) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    // The list names data/a.pak although this archive does not contain it: a manifest describes
    // the whole installation after the patch, not the content of the archive. The 1.2.0 list
    // leaves it out, and that is the step which deletes the file.
    store.put_archive("1.1.0.patch.zip", make_zip_bytes(json::array({
                                             {{"name", "Orlix.exe"}, {"data", "game 1.1.0"}},
                                             {{"name", "data/new.pak"}, {"data", "new"}},
                                             {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/a.pak\ndata/new.pak\n"}},
                                         })));
    store.put_archive("1.2.0.patch.zip", make_zip_bytes(json::array({
                                             {{"name", "Orlix.exe"}, {"data", "game 1.2.0"}},
                                             {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/new.pak\n"}},
                                         })));
    TempDir dir;
    install_version(dir.path(), "1.0.0", "Orlix.exe\ndata/a.pak\n");
    write_file(dir / "data" / "a.pak", "old");

    UpdateRun run(store.settings(), dir.path());
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();

    EXPECT_EQ(store.requested_paths(), (std::vector<std::string>{"/version-history.json", "/windows/1.1.0.patch.zip",
                                                                 "/windows/1.2.0.patch.zip"}));
    EXPECT_EQ(read_file(dir / "version.txt"), "1.2.0");
    EXPECT_EQ(read_file(dir / "Orlix.exe"), "game 1.2.0");
    EXPECT_FALSE(fs::exists(dir / "data" / "a.pak")) << "dropped from the second list";
    EXPECT_TRUE(fs::exists(dir / "data" / "new.pak"));

    std::vector<std::string> messages;
    for (const auto& e : of_phase(run.events.events(), "downloading")) messages.push_back(e.payload["message"]);
    EXPECT_EQ(messages.front(), "Fetching update metadata" + ellipsis);
    EXPECT_EQ(messages.back(), "Downloading v1.2.0" + ellipsis);
    EXPECT_EQ(run.events.lines().back(), "done 0/0 v1.2.0 ready");
}

// With the latest version installed there is nothing to download, but the catalogue must still be
// fetched to find that out. The caller gets the same closing event as after a real update, and the
// staging directory is gone.
TEST(DownloadUpdate, EmptyPlanOnlyFetchesTheCatalogue) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    TempDir dir;
    install_version(dir.path(), "1.2.0", "Orlix.exe\n");

    UpdateRun run(store.settings(), dir.path());
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(store.requested_paths(), std::vector<std::string>{"/version-history.json"});
    EXPECT_EQ(run.events.lines(), (std::vector<std::string>{"downloading 0/0 Fetching update metadata" + ellipsis,
                                                            "done 0/0 v1.2.0 ready"}));
    EXPECT_FALSE(fs::exists(dir / ".patch_tmp"));
}

// The store has no archive under the requested name and answers 404. The status is judged before
// the staged file is created, so the staging directory stays but is empty.
TEST(DownloadUpdate, NotFoundLeavesStagingWithoutAStagedFile) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    TempDir dir;

    UpdateRun run(store.settings(), dir.path());
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_EQ(run.outcome.error(), "HTTP 404 Not Found fetching " + store.url() + "/windows/1.0.0.base.zip");
    EXPECT_TRUE(fs::is_directory(dir / ".patch_tmp"));
    EXPECT_EQ(staged_names(dir.path()), std::vector<std::string>{}) << "nothing staged, and no lock file left behind";
    EXPECT_EQ(run.events.lines().size(), 1u) << "no error event, only the metadata one";
}

// 599 has no registered reason phrase, so the error text must carry a placeholder where "Not
// Found" stands for a 404.
TEST(DownloadUpdate, StatusWithoutAReasonPhrase) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    store.put_handler("1.0.0.base.zip", [](const httplib::Request&, httplib::Response& response) {
        response.status = 599;
        response.set_content("x", "text/plain");
    });
    TempDir dir;
    UpdateRun run(store.settings(), dir.path());
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_EQ(run.outcome.error(), "HTTP 599 <unknown status code> fetching " + store.url() + "/windows/1.0.0.base.zip");
}

// A chunked response carries no Content-Length. The total is then reported as 0 in all the
// archive's events, while progress still climbs to the archive's real size.
TEST(DownloadUpdate, NoContentLengthGivesTotalZero) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    const std::string archive = base_archive();
    store.put_handler("1.0.0.base.zip", [archive](const httplib::Request&, httplib::Response& response) {
        test::respond_chunked(response, archive, 64 * 1024);
    });
    TempDir dir;
    UpdateRun run(store.settings(), dir.path());
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    auto downloading = of_phase(run.events.events(), "downloading");
    downloading.erase(downloading.begin());
    expect_download_events(downloading, "1.0.0", archive.size(), 0);
}

TEST(DownloadUpdate, DroppedConnectionKeepsThePartAndTheNextRunStartsOver) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    const std::string archive = base_archive();
    // Half the body is sent before the connection drops, so the size of the staged file can be
    // compared with an exact number.
    const std::size_t sent = archive.size() / 2;
    store.put_handler("1.0.0.base.zip", [archive, sent](const httplib::Request&, httplib::Response& response) {
        test::respond_and_drop(response, archive, sent);
    });
    TempDir dir;
    {
        UpdateRun run(store.settings(), dir.path());
        ASSERT_FALSE(run.outcome.ok());
        EXPECT_EQ(run.outcome.error(), "request or response body error for url (" + store.url() + "/windows/1.0.0.base.zip)");
        EXPECT_EQ(fs::file_size(dir / ".patch_tmp" / "1.0.0.zip"), sent) << "every byte received is on disk";
        EXPECT_EQ(staged_names(dir.path()), std::vector<std::string>{"1.0.0.zip"});
        EXPECT_FALSE(fs::exists(dir / "version.txt"));
    }
    // Replaces the handler that drops the connection under the same name, so the second run gets
    // the whole archive while the first run's half file is still staged.
    store.put_archive("1.0.0.base.zip", archive);
    UpdateRun again(store.settings(), dir.path());
    ASSERT_TRUE(again.outcome.ok()) << again.outcome.error();
    auto downloading = of_phase(again.events.events(), "downloading");
    downloading.erase(downloading.begin());
    // A resumed download would count the staged half in its first event and so report more than
    // that half. A first value below it shows that the old part was discarded.
    EXPECT_LT(downloading.front().payload["progress"].get<std::uint64_t>(), sent) << "from byte 0, no resume";
    expect_download_events(downloading, "1.0.0", archive.size(), archive.size());
    EXPECT_EQ(read_file(dir / "version.txt"), "1.0.0");
}

// The server announces 1000 bytes, sends two and then goes quiet for four seconds. The client's
// limit is one second, so failing in under four shows that the client gave up by itself. The error
// text is the same as for a dropped connection.
TEST(DownloadUpdate, StalledDownloadFailsAfterTheStallTimeOut) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    store.put_handler("1.0.0.base.zip", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(1000, "application/zip", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The offset is the number of bytes already sent: the first call, at 0, writes two
            // bytes, and the next one, at 2, stalls and then aborts the response.
            if (offset > 0) {
                std::this_thread::sleep_for(std::chrono::seconds(4));
                return false;
            }
            sink.write("PK", 2);
            return true;
        });
    });
    Settings settings = store.settings();
    settings.stall_timeout = std::chrono::seconds(1);
    TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    UpdateRun run(settings, dir.path());
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_EQ(run.outcome.error(), "request or response body error for url (" + store.url() + "/windows/1.0.0.base.zip)");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "did not wait for the server";
}

// 64 MiB stay free: an announced length that would leave less fails before
// the first byte, a body that grows past it (an endless one) stops there.
TEST(DownloadUpdate, KeepsSixtyFourMiBOfTheDiskFree) {
    constexpr std::uint64_t kept_free = 64ull << 20;
    const std::string archive = base_archive();
    struct Case {
        const char* name;
        bool announced;            // with a Content-Length
        bool endless;              // the body never ends
        std::uint64_t room;        // free beyond the 64 MiB kept
        bool ok;
    };
    // The room is counted from the archive's size: one byte less than the archive must already
    // fail when the length is announced. In the cases that fit, 1 MiB is left over, and unpacking
    // the 3 MiB pak then takes the disk below the 64 MiB. That run still succeeds, so the reserve
    // binds the download and not the extraction.
    const Case cases[] = {
        {"announced_fits", true, false, archive.size() + (1 << 20), true},
        {"announced_too_large", true, false, archive.size() - 1, false},
        {"unannounced_fits", false, false, archive.size() + (1 << 20), true},
        {"unannounced_too_large", false, false, archive.size() / 2, false},
        {"unannounced_endless", false, true, 4u << 20, false},
    };
    for (const auto& c : cases) {
        ContentStore store;
        store.set_catalogue(two_patch_catalogue);
        store.put_handler("1.0.0.base.zip", [&c, archive](const httplib::Request&, httplib::Response& response) {
            if (c.endless) {
                // This provider never marks the body as done, so the response ends only when the
                // client closes the connection and the write fails.
                response.set_chunked_content_provider("application/zip", [](std::size_t, httplib::DataSink& sink) {
                    const std::string block(64 * 1024, 'x');
                    return sink.write(block.data(), block.size());
                });
            } else if (c.announced) {
                response.set_content(archive, "application/zip");
            } else {
                test::respond_chunked(response, archive, 64 * 1024);
            }
        });
        TempDir dir;
        fs::create_directories(dir / "game");
        // Measures the temporary directory, which holds the installation, so the staged archive
        // counts as used space as it grows.
        const SmallDisk disk(dir.path(), kept_free + c.room);
        UpdateRun run(store.settings(), dir / "game", disk);
        if (c.ok) {
            ASSERT_TRUE(run.outcome.ok()) << c.name << ": " << run.outcome.error();
            EXPECT_EQ(read_file(dir / "game" / "version.txt"), "1.0.0") << c.name;
            continue;
        }
        ASSERT_FALSE(run.outcome.ok()) << c.name;
        EXPECT_EQ(run.outcome.error(), "Not enough free disk space to download the update.") << c.name;
        EXPECT_FALSE(fs::exists(dir / "game" / "version.txt")) << c.name;
        const fs::path staged = dir / "game" / ".patch_tmp" / "1.0.0.zip";
        // With a known length the refusal comes before any file is made, so at most the metadata
        // event was sent. Without one, the shortage shows only while writing, and a partial file
        // remains.
        if (c.announced) {
            EXPECT_FALSE(fs::exists(staged)) << c.name << ": nothing is created before the first byte";
            EXPECT_TRUE(of_phase(run.events.events(), "downloading").size() <= 1) << c.name;
            continue;
        }
        ASSERT_TRUE(fs::exists(staged)) << c.name << ": the part written stays";
        // The disk is judged by what reached it: the file's own buffer (64 KiB) may still add.
        EXPECT_LE(fs::file_size(staged), c.room + (64 << 10)) << c.name;
    }
}

// The free-space check is a precaution and not a condition: when the query fails, the download
// goes on as if there were room.
TEST(DownloadUpdate, ADiskThatCannotBeAskedDoesNotStopTheDownload) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    store.put_archive("1.0.0.base.zip", base_archive());
    TempDir dir;
    const SilentDisk disk;
    UpdateRun run(store.settings(), dir.path(), disk);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(read_file(dir / "version.txt"), "1.0.0");
}

// The name is checked when its step is reached, not for the whole plan in advance, so 1.1.0 is
// fetched and installed first. Staged files are called version plus ".zip", so "../1.2.0" would
// end up outside the staging directory.
TEST(DownloadUpdate, VersionThatCannotNameAFileFailsBeforeItsRequest) {
    ContentStore store;
    store.set_catalogue(catalogue_json("1.2.0", "1.0.0", {{"1.1.0", "patch", "1.0.0"}, {"../1.2.0", "patch", "1.1.0"}}));
    store.put_archive("1.1.0.patch.zip", make_zip_bytes(json::array({{{"name", "Orlix.exe"}, {"data", "game 1.1.0"}}})));
    TempDir dir;
    install_version(dir.path(), "1.0.0", "Orlix.exe\n");

    UpdateRun run(store.settings(), dir.path());
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_EQ(run.outcome.error(), "The catalogue's version \"../1.2.0\" cannot name a file.");
    EXPECT_EQ(store.requested_paths(), (std::vector<std::string>{"/version-history.json", "/windows/1.1.0.patch.zip"}));
    EXPECT_EQ(read_file(dir / "version.txt"), "1.1.0") << "the steps before it stay installed";
}

// The first run is held inside its archive request while the second one starts, so the overlap
// does not depend on timing. The second must be refused without an event or a request.
TEST(DownloadUpdate, SecondRunForTheSameDirectoryIsRefusedWhileTheFirstCompletes) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    const std::string archive = base_archive();
    // The promises sit behind shared pointers because the handler must be copyable and a promise
    // can only be moved. A promise can be set once, so the handler must run just once in this
    // test.
    auto arrived = std::make_shared<std::promise<void>>();
    auto go_on = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = go_on->get_future().share();
    store.put_handler("1.0.0.base.zip", [=](const httplib::Request&, httplib::Response& response) {
        arrived->set_value();
        released.wait();
        response.set_content(archive, "application/zip");
    });
    TempDir dir;
    std::unique_ptr<UpdateRun> first;
    std::thread running([&] { first = std::make_unique<UpdateRun>(store.settings(), dir.path()); });
    arrived->get_future().wait();

    UpdateRun second(store.settings(), dir.path());
    // Released only after the second run has returned, so the first was busy throughout, and
    // before the join, which would otherwise wait for ever. The fatal assertions come after the
    // join because leaving the test with a joinable thread would end the process.
    go_on->set_value();
    running.join();

    ASSERT_FALSE(second.outcome.ok());
    EXPECT_EQ(second.outcome.error(), "An update is already running for this directory.");
    EXPECT_TRUE(second.events.events().empty());
    ASSERT_TRUE(first->outcome.ok()) << first->outcome.error();
    EXPECT_EQ(read_file(dir / "version.txt"), "1.0.0");
    EXPECT_EQ(store.requested_paths().size(), 2u) << "the second run sent nothing";
}

// A directory with another game's content is turned down before the staging directory is made and
// before the catalogue is fetched, so the run leaves it as it found it.
TEST(DownloadUpdate, ForeignDirectoryIsRefusedBeforeAnything) {
    ContentStore store;
    store.set_catalogue(two_patch_catalogue);
    TempDir dir;
    write_file(dir / "OtherGame" / "game.exe", "someone else's");

    UpdateRun run(store.settings(), dir.path());
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_EQ(run.outcome.error(), foreign_directory_text);
    EXPECT_TRUE(store.requested_paths().empty());
    EXPECT_TRUE(run.events.events().empty());
    EXPECT_FALSE(fs::exists(dir / ".patch_tmp"));
    EXPECT_TRUE(fs::exists(dir / "OtherGame" / "game.exe"));
}

TEST(DownloadUpdate, StagingDirectoryThatCannotBeMadeFailsWithTheSystemText) {
    struct Case {
        const char* file;         // a file put where the run needs a directory
        const char* install_dir;  // relative to the temporary directory
        const char* text;
    };
    // In the first case the installation path is itself a file, so nothing can be created below
    // it. In the second, a file already has the staging directory's name. No catalogue is set up,
    // because the run must fail before it sends a request.
    const Case cases[] = {
        {"file", "file", "Not a directory (os error 20)"},
        {"game/.patch_tmp", "game", "File exists (os error 17)"},
    };
    for (const Case& c : cases) {
        ContentStore store;
        TempDir dir;
        write_file(dir / c.file, "x");
        UpdateRun run(store.settings(), dir / c.install_dir);
        ASSERT_FALSE(run.outcome.ok()) << c.file;
        EXPECT_EQ(run.outcome.error(), c.text) << c.file;
        EXPECT_TRUE(run.events.events().empty()) << c.file;
        EXPECT_TRUE(store.requested_paths().empty()) << c.file;
    }
}

// Runs the command through the invoke runner, with the store's address and certificate file passed
// in the environment instead of a Settings object. Events come out as one JSON line each, and the
// result is the last line.
TEST(DownloadUpdate, ThroughInvoke) {
    ContentStore store;
    store.set_catalogue(catalogue_json("1.0.0", "1.0.0", {{"1.0.0", "base"}}));
    store.put_archive("1.0.0.base.zip", make_zip_bytes(json::array({
                                            {{"name", "Orlix.exe"}, {"data", "game"}},
                                            {{"name", "manifest.txt"}, {"data", "Orlix.exe\n"}},
                                        })));
    TempDir dir;
    const auto output = test::run_invoke({"download_update", json{{"installDir", test::subject_path(dir / "game")}}.dump()},
                                         {{"ORLIX_CONTENT_URL", store.url()}, {"ORLIX_CA_FILE", test::subject_path(store.server().ca_file())}});
    // Guards the indexes below, which count back from the end: size() is unsigned, so with fewer
    // than three lines the subtraction would wrap.
    ASSERT_GE(output.lines.size(), 5u) << testing::PrintToString(output.lines) << output.stderr_text;
    EXPECT_EQ(output.lines.front(),
              R"({"event":"update_progress","payload":{"phase":"downloading","progress":0,"total":0,"message":"Fetching update metadata…"}})");
    // The raw string needs its own delimiter because the message ends in a parenthesis followed by
    // a quote, which would close a plain raw string early.
    EXPECT_EQ(output.lines[output.lines.size() - 3],
              R"x({"event":"update_progress","payload":{"phase":"extracting","progress":2,"total":2,"message":"Extracting files… (2/2)"}})x");
    EXPECT_EQ(output.lines[output.lines.size() - 2],
              R"({"event":"update_progress","payload":{"phase":"done","progress":0,"total":0,"message":"v1.0.0 ready"}})");
    EXPECT_EQ(output.last_line(), R"({"ok":null})");
    EXPECT_EQ(output.exit_status, 0);

    // Without installDir in the arguments the command fails with exit status 1.
    const auto missing = test::run_invoke({"download_update", "{}"});
    EXPECT_EQ(missing.exit_status, 1);
}

// An archive announced larger than any disk here is refused before its first
// byte, on both systems, with the system's own free-space query.
TEST(DownloadUpdate, ThroughInvokeAnAnnouncedLengthNoDiskHoldsIsRefused) {
    ContentStore store;
    store.set_catalogue(catalogue_json("1.0.0", "1.0.0", {{"1.0.0", "base"}}));
    store.put_handler("1.0.0.base.zip", [](const httplib::Request&, httplib::Response& response) {
        // Announces 2^50 bytes, which is 1 PiB. The shift is done on a size_t because shifting an
        // int that far is undefined.
        response.set_content_provider(std::size_t{1} << 50, "application/zip",
                                      [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          const std::string block(64 * 1024, 'x');
                                          return sink.write(block.data(), block.size());
                                      });
    });
    TempDir dir;
    const auto output = test::run_invoke({"download_update", json{{"installDir", test::subject_path(dir / "game")}}.dump()},
                                         {{"ORLIX_CONTENT_URL", store.url()}, {"ORLIX_CA_FILE", test::subject_path(store.server().ca_file())}});
    ASSERT_FALSE(output.lines.empty()) << output.stderr_text;
    EXPECT_EQ(output.last_line(), R"({"err":"Not enough free disk space to download the update."})");
    EXPECT_EQ(output.exit_status, 1);
    EXPECT_FALSE(fs::exists(dir / "game" / ".patch_tmp" / "1.0.0.zip"));
}

// A long user profile with a deep game tree: on Windows a path of 260
// characters or more only works through extended-length paths. Two runs and
// a check, as the home screen would make them.
TEST(DownloadUpdate, ThroughInvokeIntoALongInstallPath) {
    ContentStore store;
    store.set_catalogue(catalogue_json("1.0.0", "1.0.0", {{"1.0.0", "base"}}));
    // This relative path has 184 characters, but each folder name stays under the usual limit of
    // 255 for a single name, so it is the total length that is tested.
    const std::string deep = "data/region " + std::string(80, 'r') + "/zone " + std::string(80, 'z') + "/a.map";
    store.put_archive("1.0.0.base.zip", make_zip_bytes(json::array({
                                            {{"name", "Orlix.exe"}, {"data", "game"}},
                                            {{"name", deep}, {"data", "the map"}},
                                            {{"name", "manifest.txt"}, {"data", "Orlix.exe\n" + deep + "\n"}},
                                        })));
    TempDir dir;
    fs::path install_dir = dir.path();
    // One level adds a name of 53 characters and a separator, and the loop stops once the path is
    // over 300. The installation directory alone is then past the Windows limit, before the
    // archive's deep path is added.
    for (int level = 0; test::subject_path(install_dir).size() <= 300; ++level) {
        install_dir /= "Player profile folder " + std::to_string(level) + std::string(30, 'x');
    }
    const std::map<std::string, std::string> environment{{"ORLIX_CONTENT_URL", store.url()},
                                                         {"ORLIX_CA_FILE", test::subject_path(store.server().ca_file())}};
    const std::string args = json{{"installDir", test::subject_path(install_dir)}}.dump();
    // The first run installs into a directory that does not exist yet. The second finds 1.0.0 in
    // place, so it must read the version back through the long path and finish with nothing to
    // install.
    for (int run = 1; run <= 2; ++run) {
        const auto output = test::run_invoke({"download_update", args}, environment);
        EXPECT_EQ(output.last_line(), R"({"ok":null})") << "run " << run << ": " << output.stderr_text;
    }
    EXPECT_EQ(read_file(install_dir / "version.txt"), "1.0.0");
    EXPECT_EQ(read_file(install_dir / deep), "the map");
    EXPECT_FALSE(fs::exists(install_dir / ".patch_tmp"));

    const auto check = test::run_invoke({"check_version", args}, environment);
    EXPECT_EQ(check.last_line(), R"({"ok":{"status":"up_to_date","local_version":"1.0.0","latest_version":"1.0.0"}})")
        << check.stderr_text;
}

}  // namespace
}  // namespace orlix::updater
