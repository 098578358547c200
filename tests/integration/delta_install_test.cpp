// Installing steps from delta archives over a real installation directory:
// every kind of change, the cases that hand the step back to its patch
// archive with nothing touched, and a move-in that fails half-way.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "commands/updater/delta_install.hpp"
#include "commands/updater/installed_version.hpp"
#include "delta/delta_index.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "support/updater_kit.hpp"
#include "support/delta_step_maker.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

using namespace kit_names;
using test::snapshot_tree;
using test::DeltaStepMaker;
using test::digest_of;

// Builds an installed 1.0.0 on disk, describes the step to 1.1.0 in a DeltaStepMaker, runs
// install_delta_archive and compares the directory, its two record files and the events with what
// is expected. A run ends as Installed, as TakePatch with the old version untouched, or as Failed
// with the moved files put back. The step has to be described completely before its archive is
// written, and a snapshot for comparison has to be taken before the install runs.
const std::string ellipsis = "\xE2\x80\xA6";

// Version 1.0.0 of a small game, installed as the launcher leaves it.
Tree old_game() {
    // Tests call old_game again to get the expected bytes, so noise has to return the same bytes
    // for the same arguments.
    return {{"Orlix.exe", noise(300'000, 1)},
            {"data/world.pak", noise(2'000'000, 2)},
            {"data/same.pak", noise(500'000, 3)},
            {"data/notes.txt", "the old notes\n"},
            {"data/old.txt", "gone in 1.1.0\n"},
            {"data/empty.bin", ""}};
}

// Couples the installed files with the maker of the step that is to change them. The base class is
// constructed first, so root already exists when step takes its parts directory from it.
struct Installation : test::StagedInstallation {
    DeltaStepMaker step{root / "parts", "1.0.0", "1.1.0"};

    // The manifest lists exactly the files given here, which lets an installer tell a file of the
    // old version from one it does not know. The staging directory is made now, so snapshots taken
    // later already contain it.
    explicit Installation(const Tree& installed = old_game()) : StagedInstallation("1.1.0.delta.zip") {
        for (const auto& [path, content] : installed) write_file(dir / path, content);
        write_file(dir / "manifest.txt", manifest_of(installed));
        write_file(dir / "version.txt", "1.0.0");
        fs::create_directories(staging);
    }

    // Writes the archive from whatever step holds at this moment, so later changes to step have no
    // effect. A test that must damage the finished archive cannot use this and makes the two calls
    // itself.
    DeltaInstall install() {
        step.write(archive);
        return install_delta_archive({archive, dir, staging, "1.0.0", "1.1.0"},
                                     CommandContext{settings, events, runtime, platform.get()});
    }

    // The installed game's files, without the records and the staging directory.
    Tree game_files() const {
        Tree files;
        for (const auto& [name, content] : snapshot_tree(dir)) {
            // The two record files are asserted separately. The prefix match drops the staging
            // directory itself as well as everything below it.
            if (name == "version.txt" || name == "manifest.txt" || name.rfind(".patch_tmp", 0) == 0) continue;
            // A snapshot marks directories with this content; a Tree of expected files has no
            // entries for them.
            if (content == "<dir>") continue;
            files[name] = content;
        }
        return files;
    }
};

// Gives the full series of events in order. For n = 2 it is "extracting 1/2 Extracting files…
// (1/2)" and then the same with 2/2, so a skipped, repeated or reordered event fails the
// comparison.
std::vector<std::string> extracting_events(std::size_t n) {
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string count = std::to_string(i) + "/" + std::to_string(n);
        lines.push_back("extracting " + count + " Extracting files" + ellipsis + " (" + count + ")");
    }
    return lines;
}

std::string shown(const Tree& tree) {
    std::string text;
    for (const auto& [name, content] : tree) text += name + " (" + std::to_string(content.size()) + " bytes)\n";
    return text;
}

TEST(DeltaInstall, EveryKindOfChangeInstallsTheNewVersionByteForByte) {
    const Tree old = old_game();
    const std::string& pak = old.at("data/world.pak");
    std::string replaced = pak;
    // Both replacements keep the length, so the pack stays at 2,000,000 bytes and every other byte
    // keeps its offset. The insert and remove cases below shift the tail instead, giving 2,050,000
    // and 1,500,000 bytes.
    replaced.replace(100'000, 3000, noise(3000, 10));
    replaced.replace(1'500'000, 200, noise(200, 11));
    // An empty path together with nullopt means that no game file changes; as_delta counts only
    // when there is a result.
    struct Case {
        const char* label;
        std::string path;
        std::optional<std::string> result;  // nullopt: the file is removed
        bool as_delta;
    };
    const std::vector<Case> cases = {
        {"bytes replaced", "data/world.pak", replaced, true},
        {"bytes inserted", "data/world.pak", pak.substr(0, 700'000) + noise(50'000, 12) + pak.substr(700'000), true},
        {"bytes removed", "data/world.pak", pak.substr(0, 300'000) + pak.substr(800'000), true},
        {"file grown", "Orlix.exe", old.at("Orlix.exe") + noise(70'000, 13), true},
        {"file truncated", "Orlix.exe", old.at("Orlix.exe").substr(0, 123'456), true},
        {"delta to an empty file", "data/notes.txt", "", true},
        {"delta from an empty file", "data/empty.bin", "now it has bytes", true},
        {"file sent whole", "data/notes.txt", "the new notes\n", false},
        {"new file", "data/new/fresh.txt", "a file 1.1.0 adds\n", false},
        {"new zero-length file", "data/zero.bin", "", false},
        {"removed file", "data/old.txt", std::nullopt, false},
        {"nothing but the manifest", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh 1.0.0, so no case builds on the outcome of another.
        Installation installation;
        Tree expected = old;
        if (c.result) {
            if (c.as_delta) {
                installation.step.delta(c.path, old.at(c.path), *c.result);
            } else {
                installation.step.whole(c.path, *c.result);
            }
            expected[c.path] = *c.result;
        } else if (!c.path.empty()) {
            // A removal adds nothing to the step. The file is merely absent from the new manifest
            // while the old one lists it, and that difference has to be enough to delete it.
            expected.erase(c.path);
        }
        // Has to follow the changes to expected, since the manifest is computed from it.
        installation.step.whole("manifest.txt", manifest_of(expected));

        const DeltaInstall done = installation.install();
        ASSERT_EQ(done.end, DeltaInstall::End::Installed) << c.label << ": " << done.text;
        EXPECT_EQ(installation.game_files(), expected) << c.label << "\n" << shown(installation.game_files());
        EXPECT_EQ(read_file(installation.dir / "version.txt"), "1.1.0") << c.label;
        EXPECT_EQ(read_file(installation.dir / "manifest.txt"), manifest_of(expected)) << c.label;
        // One event for each file in the index, manifest.txt included, and one for the index
        // itself. A single changed file gives 2 + 1 = 3 events; a removal gives 1 + 1 = 2.
        EXPECT_EQ(installation.events.lines(), extracting_events(installation.step.index.files.size() + 1)) << c.label;
        EXPECT_FALSE(fs::exists(installation.archive)) << c.label << ": the archive is deleted once installed";
        EXPECT_FALSE(fs::exists(installation.staging / "1.1.0.delta")) << c.label << ": the work directory goes";
    }
}

TEST(DeltaInstall, SeveralFilesInOneStep) {
    Installation installation;
    Tree expected = old_game();
    std::string exe = expected["Orlix.exe"];
    // Flips one bit in nine bytes, at offsets 1000, 38,000 and so on up to 297,000, and leaves the
    // length alone.
    for (std::size_t at = 1000; at < exe.size(); at += 37'000) exe[at] ^= 0x20;  // a rebuilt executable
    // expected still holds the old executable here and serves as the basis; it is overwritten only
    // after the delta has been made.
    installation.step.delta("Orlix.exe", expected["Orlix.exe"], exe);
    const std::string pak = expected["data/world.pak"];
    const std::string new_pak = pak.substr(0, 1'000'000) + noise(4096, 20) + pak.substr(1'000'000);
    installation.step.delta("data/world.pak", pak, new_pak);
    installation.step.whole("data/added.txt", "added\n");
    expected["Orlix.exe"] = exe;
    expected["data/world.pak"] = new_pak;
    expected["data/added.txt"] = "added\n";
    expected.erase("data/old.txt");
    installation.step.whole("manifest.txt", manifest_of(expected));

    const DeltaInstall done = installation.install();
    ASSERT_EQ(done.end, DeltaInstall::End::Installed) << done.text;
    EXPECT_EQ(installation.game_files(), expected) << shown(installation.game_files());
    EXPECT_EQ(installation.events.lines(), extracting_events(5));
}

// Whatever makes the road give up before a file was moved in leaves the
// installed version as it was, and nothing of the road's own.
TEST(DeltaInstall, RoadGivesUpWithNothingTouched) {
    const Tree old = old_game();
    const std::string pak = old.at("data/world.pak");
    const std::string new_pak = pak.substr(0, 500'000) + noise(9000, 30) + pak.substr(500'000);
    // A null arrange or spoil is skipped. An empty text means that the wording is not compared,
    // only the way the run ends and the state of the disk.
    struct Case {
        const char* label;
        std::function<void(Installation&)> arrange;  // after the files are installed, before the archive is made
        std::function<void(const fs::path& archive)> spoil;  // the archive, once made
        std::string text;  // what the road says
    };
    // The length stays the same, so a size check cannot notice the change. The byte lies in a part
    // that the delta copies, behind the 9,000 inserted bytes, and reaches the result at offset
    // 1,243,567, where only the digest of the result gives it away.
    auto changed_basis_same_size = [](Installation& i) {
        std::string bytes = read_file(i.dir / "data/world.pak");
        bytes[1'234'567] ^= 1;
        write_file(i.dir / "data/world.pak", bytes);
    };
    const std::vector<Case> cases = {
        {"the player changed the basis, same size", changed_basis_same_size, nullptr,
         delta_result_mismatch_text("data/world.pak")},
        {"the player changed the basis's size",
         [](Installation& i) { write_file(i.dir / "data/world.pak", "short"); }, nullptr,
         delta_basis_mismatch_text("data/world.pak")},
        {"the basis is missing", [](Installation& i) { fs::remove(i.dir / "data/world.pak"); }, nullptr, ""},
        {"the basis's directory is missing", [](Installation& i) { fs::remove_all(i.dir / "data"); }, nullptr,
         delta_basis_mismatch_text("data/world.pak")},
        {"the basis is a link", [](Installation& i) {
             // The link leads to the right bytes, so size and digest would both match; the refusal
             // has to come from the link itself.
             fs::rename(i.dir / "data/world.pak", i.root / "elsewhere.pak");
             fs::create_symlink(i.root / "elsewhere.pak", i.dir / "data/world.pak");
         }, nullptr, "The install directory holds a link at \"data/world.pak\"; the update does not write through links."},
        {"the delta entry's bytes are damaged", [](Installation& i) {
             i.step.extra = {{"method", "stored"}, {"corrupt", true}};
         }, nullptr, ""},
        {"the archive is cut", nullptr, [](const fs::path& archive) {
             // A ZIP archive keeps its central directory at the end, so this half has lost it.
             fs::resize_file(archive, fs::file_size(archive) / 2);
         }, ""},
        {"the archive is no ZIP", nullptr, [](const fs::path& archive) { write_file(archive, "<html>404</html>"); },
         ""},
        {"a directory where a file goes", [](Installation& i) {
             // Makes data/added.txt itself a directory, just where the step wants to place a new
             // file.
             fs::create_directories(i.dir / "data/added.txt/inside");
         }, nullptr, delta_unsafe_path_text("data/added.txt")},
        {"too little room", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        Installation installation;
        if (c.arrange) c.arrange(installation);
        // Taken after arrange, so the player's own changes count as the state to be kept, and
        // before the archive is written, so leftovers in the directory show up as differences.
        const Tree before = snapshot_tree(installation.dir);
        installation.step.delta("data/world.pak", pak, new_pak);
        installation.step.whole("data/added.txt", "added\n");
        Tree expected = old;
        expected["data/world.pak"] = new_pak;
        expected["data/added.txt"] = "added\n";
        installation.step.whole("manifest.txt", manifest_of(expected));
        // Written here and not through install(), because spoil has to act between the making of
        // the archive and its installation.
        installation.step.write(installation.archive);
        if (c.spoil) c.spoil(installation.archive);

        DeltaInstall done;
        const DeltaStep step{installation.archive, installation.dir, installation.staging, "1.0.0", "1.1.0"};
        // The case is picked by its label, so the text here and in the table must stay equal.
        if (std::string(c.label) == "too little room") {
            struct TinyDisk final : platform::DiskSpace {
                // Reports 1000 bytes free, far below the 2,009,000 bytes of the new pack alone.
                Result<std::uint64_t> available_bytes(const fs::path&) const override { return std::uint64_t{1000}; }
            } tiny;
            const auto& system = installation.platform.get();
            // Takes over the other parts of the test platform and swaps only the disk. It is built
            // on tiny, which lives in this block, so the install call is made here too.
            const platform::Platform with_disk{system.credentials, system.locations, system.processes, tiny};
            done = install_delta_archive(step, CommandContext{installation.settings, installation.events,
                                                              installation.runtime, with_disk});
        } else {
            done = install_delta_archive(step, CommandContext{installation.settings, installation.events,
                                                              installation.runtime, installation.platform.get()});
        }
        ASSERT_EQ(done.end, DeltaInstall::End::TakePatch) << c.label << ": " << done.text;
        // The texts are compared only after the end is known to be TakePatch; a wrong end stops
        // the test with the label of its case.
        if (!c.text.empty()) EXPECT_EQ(done.text, c.text) << c.label;
        EXPECT_EQ(snapshot_tree(installation.dir), before) << c.label << ": the installed version is as it was";
        EXPECT_EQ(read_file(installation.dir / "version.txt"), "1.0.0") << c.label;
        EXPECT_FALSE(fs::exists(installation.staging / "1.1.0.delta")) << c.label;
        EXPECT_FALSE(fs::exists(installation.archive)) << c.label << ": what the road fetched is discarded";
    }
}

TEST(DeltaInstall, ArchiveThatDoesNotMatchItsIndexOrStep) {
    struct Case {
        const char* label;
        std::function<void(DeltaStepMaker&)> change;
        std::string text;
    };
    // Each change spoils one thing in an otherwise valid step. manifest.txt is added first and
    // takes entry w/0, so the next whole file becomes w/1. Dropping that file's index record
    // leaves w/1 in the archive without a name, while w/9 is a name without an entry.
    const std::vector<Case> cases = {
        {"another step", [](DeltaStepMaker& m) { m.index.from = "0.9.0"; }, delta_other_step_text("1.0.0", "1.1.0")},
        {"a path out of the directory", [](DeltaStepMaker& m) { m.whole("../outside.txt", "x"); },
         delta_unsafe_path_text("../outside.txt")},
        {"the staging directory", [](DeltaStepMaker& m) { m.whole(".patch_tmp/x", "x"); },
         delta_unsafe_path_text(".patch_tmp/x")},
        {"version.txt", [](DeltaStepMaker& m) { m.whole("version.txt", "9.9.9"); }, delta_unsafe_path_text("version.txt")},
        {"an entry the index does not name", [](DeltaStepMaker& m) {
             m.whole("data/a.txt", "a");
             m.index.files.pop_back();
         }, delta_entry_mismatch_text("w/1")},
        {"an entry the index names but the archive lacks", [](DeltaStepMaker& m) {
             m.index.files.push_back({"data/b.txt", delta::FileKind::Whole, "w/9", std::nullopt, digest_of("b")});
         }, delta_entry_mismatch_text("w/9")},
        {"a whole file longer than its index says", [](DeltaStepMaker& m) {
             // Three bytes are sent where the index describes two. The next case keeps the length
             // at three and differs only in one letter, so there the hash has to decide.
             m.whole("data/c.txt", "ccc");
             m.index.files.back().result = digest_of("cc");
         }, delta_result_mismatch_text("data/c.txt")},
        {"a whole file of other bytes", [](DeltaStepMaker& m) {
             m.whole("data/c.txt", "ccc");
             m.index.files.back().result = digest_of("cCc");
         }, delta_result_mismatch_text("data/c.txt")},
    };
    for (const Case& c : cases) {
        Installation installation;
        const Tree before = snapshot_tree(installation.dir);
        // Lists the files already installed, so the manifest asks for no change and only the
        // spoiled part can be the cause of the refusal.
        installation.step.whole("manifest.txt", manifest_of(old_game()));
        c.change(installation.step);
        const DeltaInstall done = installation.install();
        ASSERT_EQ(done.end, DeltaInstall::End::TakePatch) << c.label;
        EXPECT_EQ(done.text, c.text) << c.label;
        EXPECT_EQ(snapshot_tree(installation.dir), before) << c.label;
    }
}

TEST(DeltaInstall, ArchiveWithoutItsIndexFirst) {
    Installation installation;
    // Made by hand to put the index second. It is present in the archive, but an installer that
    // reads the entries in order meets w/0 before it knows what w/0 is.
    test::make_zip(installation.archive, json::array({{{"name", "w/0"}, {"data", "x"}},
                                                      {{"name", delta::index_entry_name}, {"data", "{}"}}}));
    const DeltaInstall done = install_delta_archive(
        {installation.archive, installation.dir, installation.staging, "1.0.0", "1.1.0"},
        CommandContext{installation.settings, installation.events, installation.runtime, installation.platform.get()});
    EXPECT_EQ(done.end, DeltaInstall::End::TakePatch);
    EXPECT_EQ(done.text, delta_without_index_text);
    // The refusal comes before the first entry is counted as extracted.
    EXPECT_TRUE(installation.events.lines().empty());
}

// The second file's place cannot be made (a file stands where its directory
// must be): the first, already moved in, goes back, and so does the file it
// replaced; the run fails with the system's text.
TEST(DeltaInstall, MoveInThatFailsHalfWayPutsEverythingBack) {
    Tree installed = old_game();
    // A regular file named blocker makes it impossible to create the directory that
    // blocker/inside.txt needs.
    installed["blocker"] = "a file where 1.1.0 wants a directory";
    Installation installation(installed);
    const std::string exe = installed["Orlix.exe"];
    installation.step.delta("Orlix.exe", exe, exe + "patched");
    installation.step.whole("blocker/inside.txt", "cannot be placed");
    // Names just two files, so a completed step would also remove all the others. The comparison
    // at the end therefore shows as well that no old file was lost.
    installation.step.whole("manifest.txt", "Orlix.exe\nblocker/inside.txt\n");
    const Tree before = snapshot_tree(installation.dir);

    const DeltaInstall done = installation.install();
    // Once a file has been moved in, the run ends as Failed even though everything is put back;
    // TakePatch is kept for giving up before that point.
    ASSERT_EQ(done.end, DeltaInstall::End::Failed) << done.text;
    // The POSIX text for EEXIST, met when a directory is to be made where a file stands.
    EXPECT_EQ(done.text, "File exists (os error 17)");
    Tree after = snapshot_tree(installation.dir);
    // What the failed run leaves in staging is not part of the promise, so its contents and then
    // the directory itself are dropped. The snapshot from before gets the same treatment with one
    // prefix test that covers both.
    std::erase_if(after, [](const auto& item) { return item.first.rfind(".patch_tmp/", 0) == 0; });
    std::erase_if(after, [](const auto& item) { return item.first == ".patch_tmp"; });
    Tree before_without_staging = before;
    std::erase_if(before_without_staging, [](const auto& item) { return item.first.rfind(".patch_tmp", 0) == 0; });
    EXPECT_EQ(after, before_without_staging) << "every file as it was, version.txt and manifest.txt too";
}

}  // namespace
}  // namespace orlix::updater
