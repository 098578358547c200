// orlix-publish against real directories: pushes into a directory store, the
// proof with the launcher's own install code, the publish order, the lock and
// verify.

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/json.hpp"
#include "platform/platform.hpp"
#include "support/publish_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/commands/plan.hpp"
#include "tools/publish/commands/push.hpp"
#include "tools/publish/commands/upload.hpp"
#include "tools/publish/commands/verify.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {
namespace {

using namespace fixture_names;

// Runs push, plan, upload and verify on directory stores below temporary directories and judges
// them by the files left behind and the steps reported. StoreFixture shortens the call to run_push
// for one store; a test pushes a base first, since patches, plans and verify work from what the
// store already holds. PushSeams lets a test alter an archive's sources or stop between two
// publish steps, which shows what a failed run leaves in place. Other tests call DirectoryStore
// directly for its rules on replacing files and on names, and ThrowingStore wraps one to make a
// read of the catalogue throw.
struct StoreFixture : test::PublishFixture {
    // The request gives no signing settings, the fifth member that the signed-store tests fill in,
    // so it takes their default. The seams come before `base`, so a caller asking for a base has
    // to pass both.
    Exit push(const fs::path& build, const std::string& version, Captured& out, const PushSeams& seams = {},
              BaseRequest base = BaseRequest::No) {
        return run_push({version, build, base, 2}, store, out.reporter, context, seams);
    }
    // For pushes that only prepare the store: the captured output is dropped and the exit code is
    // all the caller can check.
    Exit push(const fs::path& build, const std::string& version) {
        Captured out;
        return push(build, version, out);
    }
};

const Tree v1 = {{"Orlix.exe", "exe 1"}, {"data/a.pak", "a 1"}, {"data/b.pak", "b 1"}, {"readme.txt", "hello"}};
const Tree v2 = {{"Orlix.exe", "exe 2"}, {"data/a.pak", "a 1"}, {"data/c.pak", "c 2"}, {"readme.txt", "hello"}};
const Tree v3 = {{"Orlix.exe", "exe 3"}, {"data/a.pak", "a 3"}, {"data/c.pak", "c 2"}, {"music/x.ogg", std::string(100000, 'm')}};

TEST(PublishPush, BaseThenTwoPatchesGoLiveInOrder) {
    StoreFixture f;
    Captured out;
    ASSERT_EQ(f.push(f.make_build("b1", v1), "1.0.0", out), Exit::Done) << out.last_text();
    EXPECT_TRUE(fs::exists(f.store_dir / "windows" / "1.0.0.base.zip"));
    // Neither the lock nor the scratch directory may outlast a push; a lock left behind would
    // block the next one.
    EXPECT_FALSE(fs::exists(f.store_dir / "publish.lock"));
    EXPECT_FALSE(fs::exists(f.store_dir / ".publish-tmp"));

    Captured second;
    ASSERT_EQ(f.push(f.make_build("b2", v2), "1.1.0", second), Exit::Done) << second.last_text();
    // a.pak and readme.txt are the same in both builds and so appear in none of the three lists.
    const auto diff = second.steps("diff").at(0);
    EXPECT_EQ(diff["added"], Json::array({"data/c.pak"}));
    EXPECT_EQ(diff["changed"], Json::array({"Orlix.exe"}));
    EXPECT_EQ(diff["removed"], Json::array({"data/b.pak"}));

    Captured third;
    ASSERT_EQ(f.push(f.make_build("b3", v3), "1.2.0", third), Exit::Done) << third.last_text();
    const auto catalogue = parse_json(f.catalogue()).value();
    EXPECT_EQ(catalogue["latestVersion"], "1.2.0");
    EXPECT_EQ(catalogue["currentBase"], "1.0.0");
    ASSERT_EQ(catalogue["versions"].size(), 3u);
    EXPECT_EQ(test::step_identity(catalogue["versions"][2]),
              (Json{{"version", "1.2.0"}, {"type", "patch"}, {"previousVersion", "1.1.0"}}));
    EXPECT_TRUE(fs::exists(f.store_dir / "windows" / "1.2.0.patch.zip"));
    // The fresh installation and both held versions were proven, and the
    // publish order was archive, file list, catalogue.
    EXPECT_EQ(third.steps("proof").size(), 3u);
    const auto published = third.steps("publish");
    // The catalogue has no line of its own among these; that it went live shows in the file read
    // above and in the closing \"done\" line.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0]["name"], "windows/1.2.0.patch.zip");
    EXPECT_EQ(published[1]["name"], "files/1.2.0.txt");
    EXPECT_EQ(third.lines().back()["step"], "done");
    // The patch carries only what changed, beside the whole file list.
    const auto archive = third.steps("archive").at(0);
    // c.pak is the same as in 1.1.0 and left out, and the removed readme.txt has no entry; its
    // absence from the manifest is what tells of it.
    EXPECT_EQ(archive["entries"], 4);  // Orlix.exe, data/a.pak, music/x.ogg, manifest.txt
    const auto paths = third.steps("path");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0]["from"], "");
    // A fresh installation starts from no version and needs the base and both patches, three
    // archives. From 1.1.0 the last patch is enough.
    EXPECT_EQ(paths[0]["archives"].size(), 3u);
    EXPECT_EQ(paths[2]["from"], "1.1.0");
    EXPECT_EQ(paths[2]["archives"].size(), 1u);
    // The offset fits a hash of 64 hexadecimal digits and a space before the size. \"exe 3\" has 5
    // bytes, so the eight characters from there are the size, a space and the start of Orlix.exe,
    // the first name in the list.
    EXPECT_EQ(read_file(f.store_dir / "files" / "1.2.0.txt").substr(65, 8), "5 Orlix.");
}

TEST(PublishPush, ProofRefusesAnArchiveMissingAChangedFileBeforeAnythingGoesLive) {
    StoreFixture f;
    ASSERT_EQ(f.push(f.make_build("b1", v1), "1.0.0"), Exit::Done);
    const std::string live = f.catalogue();
    PushSeams seams;
    // Takes the changed exe out of the patch while the build still holds it. The proof has to
    // notice from the installed result that the archive falls short.
    seams.alter_sources = [](std::vector<zip::ArchiveSource>& sources) {
        std::erase_if(sources, [](const zip::ArchiveSource& s) { return s.name == "Orlix.exe"; });
    };
    Captured out;
    EXPECT_EQ(f.push(f.make_build("b2", v2), "1.1.0", out, seams), Exit::Refused);
    EXPECT_NE(out.last_text().find("Nothing was published"), std::string::npos);
    const auto reasons = out.steps("refused");
    // A single reason is reported, the fresh installation's, although an update from 1.0.0 would
    // lack the new exe just the same.
    ASSERT_EQ(reasons.size(), 1u);
    // \"differs\" and not missing: the base has already put down \"exe 1\", and the patch brings
    // nothing to replace it with \"exe 2\".
    EXPECT_EQ(reasons[0]["reason"].get<std::string>(),
              "The proof failed for a fresh installation (windows/1.0.0.base.zip, windows/1.1.0.patch.zip): "
              "\"Orlix.exe\" differs from the build");
    EXPECT_EQ(f.catalogue(), live);
    // Neither the archive nor the file list may be left, since the proof comes before the first
    // publish step; the lock must go on this way out too.
    EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.patch.zip"));
    EXPECT_FALSE(fs::exists(f.store_dir / "files" / "1.1.0.txt"));
    EXPECT_FALSE(fs::exists(f.store_dir / "publish.lock"));
}

TEST(PublishPush, RepublishIdenticalIsANoOpAndDifferentIsRefused) {
    StoreFixture f;
    const fs::path build = f.make_build("b1", v1);
    ASSERT_EQ(f.push(build, "1.0.0"), Exit::Done);
    const std::string live = f.catalogue();
    Captured same;
    // Version and build are both the same, so the run counts as done, and the catalogue must keep
    // its exact bytes.
    EXPECT_EQ(f.push(build, "1.0.0", same), Exit::Done);
    EXPECT_EQ(same.lines().back()["outcome"], "unchanged");
    EXPECT_EQ(f.catalogue(), live);

    Tree changed = v1;
    // \"a 9\" is as long as \"a 1\", so a comparison of file sizes alone would take this build for
    // the published one.
    changed["data/a.pak"] = "a 9";
    Captured other;
    EXPECT_EQ(f.push(f.make_build("b1x", changed), "1.0.0", other), Exit::Refused);
    EXPECT_NE(other.steps("refused").at(0)["reason"].get<std::string>().find("already published with other content"),
              std::string::npos);
    EXPECT_EQ(f.catalogue(), live);
}

TEST(PublishPush, InterruptedPushLeavesTheCatalogueAndCanRunAgain) {
    // These are the two points at which files already lie in the store but the catalogue does not
    // name them yet.
    for (const PublishStep stop : {PublishStep::Archive, PublishStep::FileList}) {
        StoreFixture f;
        ASSERT_EQ(f.push(f.make_build("b1", v1), "1.0.0"), Exit::Done);
        const std::string live = f.catalogue();
        PushSeams seams;
        // Asked after each publish step with the step just finished; true ends the push there, as
        // an interruption would.
        seams.stop_after = [stop](PublishStep done) { return done == stop; };
        Captured stopped;
        const fs::path build = f.make_build("b2", v2);
        EXPECT_EQ(f.push(build, "1.1.0", stopped, seams), Exit::Failure);
        EXPECT_EQ(f.catalogue(), live);
        // Holds for both stops, because the archive is published before the file list.
        EXPECT_TRUE(fs::exists(f.store_dir / "windows" / "1.1.0.patch.zip"));

        Captured again;
        ASSERT_EQ(f.push(build, "1.1.0", again), Exit::Done) << again.last_text();
        // The second run must arrive at the same archive bytes as the first. Other bytes under
        // that name would be refused, as the next test shows, and an interrupted push could not be
        // repeated.
        EXPECT_EQ(again.steps("publish").at(0)["result"], "already there");
        EXPECT_EQ(parse_json(f.catalogue()).value()["latestVersion"], "1.1.0");
    }
}

TEST(PublishPush, StrandedArchiveOfOtherContentIsNeverReplaced) {
    StoreFixture f;
    ASSERT_EQ(f.push(f.make_build("b1", v1), "1.0.0"), Exit::Done);
    // Stands for a file left under the name the next patch will want, with bytes that this push
    // did not make.
    write_file(f.store_dir / "windows" / "1.1.0.patch.zip", "someone else's bytes");
    Captured out;
    EXPECT_EQ(f.push(f.make_build("b2", v2), "1.1.0", out), Exit::Refused);
    EXPECT_EQ(read_file(f.store_dir / "windows" / "1.1.0.patch.zip"), "someone else's bytes");
    // The catalogue stays at 1.0.0: going on would have named an archive whose bytes are not the
    // ones proven.
    EXPECT_EQ(parse_json(f.catalogue()).value()["latestVersion"], "1.0.0");
}

TEST(PublishPush, LockHeldByAnotherPushIsRefusedWithWhatToDo) {
    StoreFixture f;
    fs::create_directories(f.store_dir);
    // The record holds one fact per line; the message below joins the three with commas inside its
    // brackets.
    write_file(f.store_dir / "publish.lock", "pid 4242\nhost builder-7\nstarted 2026-12-17T09:00:00Z\n");
    Captured out;
    EXPECT_EQ(f.push(f.make_build("b1", v1), "1.0.0", out), Exit::Failure);
    const std::string text = out.last_text();
    EXPECT_NE(text.find("The store is locked by another push (pid 4242, host builder-7, started 2026-12-17T09:00:00Z)"),
              std::string::npos) << text;
    // The message gives the lock's full path, so that someone who knows the other push is dead can
    // delete the file by hand.
    EXPECT_NE(text.find("delete " + (f.store_dir / "publish.lock").string()), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(f.store_dir / "publish.lock"));  // another's lock is left alone
    EXPECT_FALSE(fs::exists(f.store_dir / "version-history.json"));
}

TEST(PublishPush, BuildsThatCannotBePublishedAreRefusedWithEveryReason) {
    StoreFixture f;
    // With the two lines below, this build breaks five rules at once: two reserved names at the
    // top, an empty directory, a link and no Orlix.exe. One run must report them all, not stop at
    // the first.
    const fs::path build = f.make_build("bad", {{"data/a.pak", "a"}, {"version.txt", "1"}, {"manifest.txt", "x"}});
    fs::create_directories(build / "empty");
    // The target is relative to the link and exists, so the refusal is for being a link and not
    // for pointing nowhere.
    fs::create_symlink("data/a.pak", build / "link.pak");
    Captured out;
    EXPECT_EQ(f.push(build, "1.0.0", out), Exit::Refused);
    std::string reasons;
    for (const auto& line : out.steps("refused")) reasons += line["reason"].get<std::string>() + "\n";
    for (const char* expected : {"empty directory \"empty\"", "\"version.txt\" at the top", "\"manifest.txt\" at the top",
                                 "the link \"link.pak\"", "no file \"Orlix.exe\""}) {
        // Looks for each reason anywhere in the joined text, so the order in which they are
        // reported is left open.
        EXPECT_NE(reasons.find(expected), std::string::npos) << expected << "\n" << reasons;
    }
    EXPECT_FALSE(fs::exists(f.store_dir / "version-history.json"));
}

TEST(PublishPlanRun, WritesNothingAndRefusesAVersionThatSortsFirst) {
    StoreFixture f;
    ASSERT_EQ(f.push(f.make_build("b1", v1), "1.0.0"), Exit::Done);
    const std::string live = f.catalogue();
    Captured plan;
    // BaseRequest::Yes turns 1.1.0, which would otherwise be a patch after 1.0.0, into a base.
    // That is why the planned archive is windows/1.1.0.base.zip.
    EXPECT_EQ(run_plan({"1.1.0", f.make_build("b2", v2), BaseRequest::Yes, 2}, f.store, plan.reporter, f.context), Exit::Done);
    EXPECT_EQ(plan.steps("archive").at(0)["name"], "windows/1.1.0.base.zip");
    EXPECT_NE(plan.steps("note").at(0)["text"].get<std::string>().find("whole game"), std::string::npos);
    // plan names the archive it would make, but the store must show no trace of it.
    EXPECT_EQ(f.catalogue(), live);
    EXPECT_FALSE(fs::exists(f.store_dir / "windows" / "1.1.0.base.zip"));

    Captured order;
    // 0.10.0 sorts before the published 1.0.0, so it cannot follow it, although its build is a
    // good one.
    EXPECT_EQ(run_plan({"0.10.0", f.make_build("b2", v2), BaseRequest::No, 2}, f.store, order.reporter, f.context), Exit::Refused);
}

// One way of changing an intact installation and what verify should make of it. `damage` gets the
// installation's directory after version.txt is written, so a case may overwrite any of its files.
struct VerifyCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    Exit expected;
    const char* step;  // the line that names the path, or ""
};

TEST(PublishVerify, MissingAndChangedFailUnlistedIsListed) {
    StoreFixture f;
    ASSERT_EQ(f.push(f.make_build("b1", v1), "1.0.0"), Exit::Done);
    // A listed file that is missing or changed fails the run; a file the list does not name is
    // reported but does not. In the last case manifest.txt and .patch_tmp do not count against the
    // installation, whatever they hold.
    const std::vector<VerifyCase> cases = {
        {"intact", [](const fs::path&) {}, Exit::Done, ""},
        {"missing", [](const fs::path& d) { fs::remove(d / "data/b.pak"); }, Exit::Failure, "missing"},
        {"changed", [](const fs::path& d) { write_file(d / "data/a.pak", "a 2"); }, Exit::Failure, "changed"},
        {"unlisted", [](const fs::path& d) { write_file(d / "saves/slot1.sav", "s"); }, Exit::Done, "unlisted"},
        {"records ignored", [](const fs::path& d) { fs::create_directories(d / ".patch_tmp"); write_file(d / "manifest.txt", "x"); },
         Exit::Done, ""},
    };
    for (const VerifyCase& c : cases) {
        // Each case gets a directory of its own, so the damage of one cannot reach the next.
        const fs::path install = f.make_build(std::string("install-") + c.name, v1);
        // The Windows line end is deliberate: it has to be dropped before the version is looked
        // up, or no file list would be found.
        write_file(install / "version.txt", "1.0.0\r\n");
        c.damage(install);
        Captured out;
        EXPECT_EQ(run_verify(f.store, install, out.reporter, 2), c.expected) << c.name << ": " << out.last_text();
        // An empty `step` means that there is no path to look for, and only the exit code is
        // checked.
        if (*c.step) EXPECT_EQ(out.steps(c.step).size(), 1u) << c.name;
    }
    const fs::path unknown = f.make_build("install-unknown", v1);
    // The files are intact, but the store has published no 9.9.9, so there is nothing to compare
    // them with and the run fails.
    write_file(unknown / "version.txt", "9.9.9");
    Captured out;
    EXPECT_EQ(run_verify(f.store, unknown, out.reporter, 2), Exit::Failure);
    EXPECT_NE(out.last_text().find("no file list for version \"9.9.9\""), std::string::npos) << out.last_text();
}

TEST(PublishStore, PublishingNeverReplacesAndTheCatalogueOnlyWhileUnchanged) {
    TempDir root;
    DirectoryStore store(root.path());
    write_file(root / "a.tmp", "new");
    write_file(root / "b.tmp", "newer");
    ASSERT_EQ(store.publish_new(root / "a.tmp", "windows/1.zip").value(), platform::Created::Yes);
    // A name already taken is an ordinary result and not an error; the caller decides what to make
    // of it.
    EXPECT_EQ(store.publish_new(root / "b.tmp", "windows/1.zip").value(), platform::Created::AlreadyExists);
    EXPECT_EQ(read_file(root / "windows" / "1.zip"), "new");
    // The local file is still there after AlreadyExists, so a caller can go on to compare it with
    // the published one.
    EXPECT_TRUE(fs::exists(root / "b.tmp"));

    // The first argument is what the caller believes is there; nullopt stands for no catalogue
    // yet. The write goes through only if that still holds, so a push cannot overwrite a catalogue
    // that changed after it was read.
    ASSERT_TRUE(store.replace_catalogue(std::nullopt, "one").ok());
    // Expecting none when one exists and expecting other bytes fail alike, with the same text.
    EXPECT_EQ(store.replace_catalogue(std::nullopt, "two").error(), catalogue_changed_text);
    EXPECT_EQ(store.replace_catalogue(std::string("zero"), "two").error(), catalogue_changed_text);
    ASSERT_TRUE(store.replace_catalogue(std::string("one"), "two").ok());
    EXPECT_EQ(read_file(root / "version-history.json"), "two");
}

TEST(PublishStore, SmallFilesAreReplacedOnlyFromTheBytesRead) {
    TempDir root;
    DirectoryStore store(root.path());
    write_file(root / "local", "x");
    // The same rule as for the catalogue, for a file of any name; the error text then carries that
    // name.
    ASSERT_TRUE(store.replace_small("update.json", std::nullopt, "one").ok());
    EXPECT_EQ(store.replace_small("update.json", std::nullopt, "two").error(), file_changed_text("update.json"));
    EXPECT_EQ(store.replace_small("update.json", std::string("zero"), "two").error(), file_changed_text("update.json"));
    ASSERT_TRUE(store.replace_small("update.json", std::string("one"), "two").ok());
    EXPECT_EQ(read_file(root / "update.json"), "two");
    EXPECT_FALSE(store.same_as_local(root / "local", "update.json").value());
    // A file that is not in the store counts as different and not as an error, hence value() and
    // not error().
    EXPECT_FALSE(store.same_as_local(root / "local", "missing").value());
    write_file(root / "local", "two");
    EXPECT_TRUE(store.same_as_local(root / "local", "update.json").value());
}

TEST(PublishUpload, FilesFirstTheLastOneAfterThemNeverOverOtherBytes) {
    TempDir root;
    const fs::path store_dir = root / "store";
    DirectoryStore store(store_dir);
    const fs::path release = root / "release";
    fs::create_directories(release);
    write_file(release / "setup.exe", std::string(300000, 's'));
    write_file(release / "setup.exe.minisig", "signature");
    write_file(release / "update.json", "{\"version\":\"1\"}");
    // The files go first, below the prefix packages/. The last file follows them and takes no
    // prefix, so update.json lands at the top of the store.
    const UploadRequest request{{release / "setup.exe", release / "setup.exe.minisig"}, release / "update.json", "packages/"};

    Captured first;
    ASSERT_EQ(run_upload(request, store, first.reporter), Exit::Done) << first.last_text();
    EXPECT_EQ(read_file(store_dir / "packages" / "setup.exe"), std::string(300000, 's'));
    EXPECT_EQ(read_file(store_dir / "update.json"), "{\"version\":\"1\"}");
    const auto published = first.steps("publish");
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0]["name"], "packages/setup.exe");
    EXPECT_EQ(published[1]["result"], "created");
    // The last file is reported under a step of its own, because unlike the others it may be
    // replaced.
    EXPECT_EQ(first.steps("last").at(0)["result"], "created");
    EXPECT_TRUE(fs::exists(release / "setup.exe"));  // the caller's files stay
    EXPECT_FALSE(fs::exists(store_dir / "publish.lock"));

    Captured again;
    ASSERT_EQ(run_upload(request, store, again.reporter), Exit::Done) << again.last_text();
    // Repeating an upload is allowed: equal bytes under a taken name are passed over.
    EXPECT_EQ(again.steps("publish").at(0)["result"], "already there");
    EXPECT_EQ(again.last_text(), "Everything was already in the store.");

    // A new manifest replaces the old one; a package with other bytes stops
    // the run before the manifest.
    write_file(release / "update.json", "{\"version\":\"2\"}");
    Captured newer;
    ASSERT_EQ(run_upload(request, store, newer.reporter), Exit::Done) << newer.last_text();
    EXPECT_EQ(newer.steps("last").at(0)["result"], "replaced");
    // setup.exe is unchanged and passes as already there, so the run gets as far as the signature
    // and is refused for that.
    write_file(release / "setup.exe.minisig", "another signature");
    write_file(release / "update.json", "{\"version\":\"3\"}");
    Captured refused;
    EXPECT_EQ(run_upload(request, store, refused.reporter), Exit::Refused);
    EXPECT_NE(refused.steps("refused").at(0)["reason"].get<std::string>().find("packages/setup.exe.minisig is already published with other bytes"),
              std::string::npos);
    EXPECT_EQ(read_file(store_dir / "packages" / "setup.exe.minisig"), "signature");
    // Still version 2: since the manifest goes last, it cannot name packages whose upload was
    // refused.
    EXPECT_EQ(read_file(store_dir / "update.json"), "{\"version\":\"2\"}");

    // Held by another push: refused at once.
    write_file(store_dir / "publish.lock", "pid 1\nhost h\nstarted t\n");
    Captured locked;
    EXPECT_EQ(run_upload(request, store, locked.reporter), Exit::Failure);
    EXPECT_NE(locked.last_text().find("The store is locked by another push"), std::string::npos) << locked.last_text();
    // Cleared before the next case, which also expects Failure and would otherwise get it from the
    // lock.
    fs::remove(store_dir / "publish.lock");

    Captured twice;
    // With an empty prefix both entries come to the name setup.exe. That is found before the store
    // is asked, and the text names the clash.
    EXPECT_EQ(run_upload({{release / "setup.exe", release / "setup.exe"}, release / "update.json", ""}, store, twice.reporter),
              Exit::Failure);
    EXPECT_EQ(twice.last_text(), "Two files would be uploaded as setup.exe.");
}

TEST(PublishStore, NamesThatLeaveTheStoreAreRefusedBeforeAnythingIsTouched) {
    TempDir root;
    const fs::path store_dir = root / "store";
    // Two files that must come through untouched: one beside the store, which a climbing name
    // would reach, and one inside it.
    fs::create_directories(store_dir / "windows");
    write_file(root / "outside.zip", "not the store's");
    write_file(store_dir / "windows/1.0.0.base.zip", "live");
    DirectoryStore store(store_dir);
    const fs::path local = root / "local.zip";
    // The names are judged by their components, not by where they end up.
    // \"channels/../windows/1.0.0.base.zip\" would stay inside the store and is refused all the
    // same; a leading slash or a double one makes an empty component.
    for (const std::string name : {"../outside.zip", "windows/../../outside.zip", "channels/../windows/1.0.0.base.zip",
                                   "/etc/passwd", "windows//1.0.0.base.zip", "./windows/1.0.0.base.zip", "windows\\x.zip",
                                   ""}) {
        SCOPED_TRACE(name);
        // Written again for each name, so that publish_new has a file to work with and its refusal
        // can come only from the name.
        write_file(local, "new bytes");
        const std::string text = outside_store_text(name);
        EXPECT_EQ(store.read_small(name).error(), text);
        EXPECT_EQ(store.size_of(name).error(), text);
        EXPECT_EQ(store.local_archive(name).error(), text);
        EXPECT_EQ(store.publish_new(local, name).error(), text);
        EXPECT_EQ(store.same_as_local(local, name).error(), text);
        EXPECT_EQ(store.replace_small(name, std::nullopt, "x").error(), text);
        // copy_new takes two names and is tried with the bad one on either side; the good one must
        // not get it through.
        EXPECT_EQ(store.copy_new("windows/1.0.0.base.zip", name).error(), text);
        EXPECT_EQ(store.copy_new(name, "windows/2.0.0.base.zip").error(), text);
        EXPECT_EQ(store.remove_file(name).error(), text);
    }
    // The read-only https:// address asks for none of them either.
    const auto https = make_https_store("https://127.0.0.1:9/store", Settings{});
    EXPECT_EQ(https->read_small("files/../../x.txt").error(), outside_store_text("files/../../x.txt"));
    EXPECT_EQ(https->size_of("windows/./1.0.0.base.zip").error(), outside_store_text("windows/./1.0.0.base.zip"));
    EXPECT_EQ(outside_store_text("../x"),
              "The name \"../x\" leaves the store's tree (an empty, \".\" or \"..\" component, or a backslash).");
    EXPECT_EQ(read_file(root / "outside.zip"), "not the store's");
    EXPECT_EQ(read_file(store_dir / "windows/1.0.0.base.zip"), "live");
    // The target of the copies whose source was a bad name; it must not have been created.
    EXPECT_FALSE(fs::exists(store_dir / "windows/2.0.0.base.zip"));

    // upload: its FILEs' names with the prefix, and the last file, alike.
    const fs::path release = root / "release";
    write_file(release / "setup.exe", "s");
    write_file(release / "update.json", "{}");
    Captured climbing;
    // The prefix itself climbs: \"../outside/\" and setup.exe make a name that leaves the store.
    // The check covers the joined name, so a harmless file name does not help.
    EXPECT_EQ(run_upload({{release / "setup.exe"}, release / "update.json", "../outside/"}, store, climbing.reporter),
              Exit::Failure);
    EXPECT_EQ(climbing.last_text(), outside_store_text("../outside/setup.exe"));
    EXPECT_FALSE(fs::exists(root / "outside"));
    // No lock file is left by the refused run either.
    EXPECT_FALSE(fs::exists(store_dir / "publish.lock"));
}

// A store whose catalogue read throws, as a library may (out of memory, a
// number out of range): the command fails with the text, and the lock goes.
class ThrowingStore final : public WritableStore {
public:
    // Keeps a reference only, so the store given here must outlive this one.
    explicit ThrowingStore(const DirectoryStore& inner) : m_inner(inner) {}
    Result<std::optional<std::string>> read_small(std::string_view name) const override {
        // Only the catalogue's read throws. Other names and all the other operations go to the
        // real store, so the lock is a real file that the test can look for.
        if (name == catalogue_name) throw std::out_of_range("stoull");
        return m_inner.read_small(name);
    }
    std::string describe() const override { return m_inner.describe(); }
    Result<std::optional<std::uint64_t>> size_of(std::string_view name) const override { return m_inner.size_of(name); }
    Result<fs::path> local_archive(std::string_view name) const override { return m_inner.local_archive(name); }
    Result<fs::path> make_scratch() const override { return m_inner.make_scratch(); }
    void remove_scratch() const override { m_inner.remove_scratch(); }
    Result<platform::Created> publish_new(const fs::path& local, std::string_view name) const override {
        return m_inner.publish_new(local, name);
    }
    Result<bool> same_as_local(const fs::path& local, std::string_view name) const override {
        return m_inner.same_as_local(local, name);
    }
    Status replace_catalogue(const std::optional<std::string>& expected, std::string_view text) const override {
        return m_inner.replace_catalogue(expected, text);
    }
    Status replace_small(std::string_view name, const std::optional<std::string>& expected, std::string_view text) const override {
        return m_inner.replace_small(name, expected, text);
    }
    Result<SecondName> copy_new(std::string_view from, std::string_view to) const override { return m_inner.copy_new(from, to); }
    Result<platform::Created> create_lock(std::string_view record) const override { return m_inner.create_lock(record); }
    // Has to reach the inner store: if it did nothing, the lock would stay on disk and the test
    // below would fail.
    void remove_lock() const override { m_inner.remove_lock(); }
    std::string lock_location() const override { return m_inner.lock_location(); }

private:
    const DirectoryStore& m_inner;
};

TEST(PublishPush, AnExceptionOnTheWayFailsTheCommandAndReleasesTheLock) {
    StoreFixture f;
    const ThrowingStore store(f.store);
    const fs::path build = f.make_build("b1", v1);
    Captured out;
    // run_guarded turns the exception into a reported line and Failure. The lock has to be
    // released while the exception passes through run_push, and not only on its ordinary returns.
    EXPECT_EQ(run_guarded(out.reporter, [&] { return run_push({"1.0.0", build, BaseRequest::No, 2}, store, out.reporter, f.context); }),
              Exit::Failure);
    // \"stoull\" is the exception's own text, carried into the message.
    EXPECT_EQ(out.last_text(), "An unexpected error stopped the command: stoull.");
    EXPECT_FALSE(fs::exists(f.store_dir / "publish.lock"));
    // The store is usable at once.
    EXPECT_EQ(f.push(build, "1.0.0"), Exit::Done);
}

}  // namespace
}  // namespace orlix::publish
