// download_update over steps that offer delta archives, against a real HTTPS
// content store: the delta road when it holds, the patch archive when it
// does not, and a run that fails only when the patch road fails too.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/sha256.hpp"
#include "commands/updater/update_run.hpp"
#include "support/content_store.hpp"
#include "support/delta_step_maker.hpp"
#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "support/updater_kit.hpp"
#include "support/windows_file_holder.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

using namespace kit_names;
using test::ContentStore;
using test::DeltaStepMaker;

const std::string ellipsis = "\xE2\x80\xA6";

std::string sha256_of(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes);
    return to_hex(hash.finish());
}

// Three versions of a small game: 1.1.0 changes the pack and the executable,
// 1.2.0 grows the pack and adds a file.
struct Versions {
    Tree v100, v110, v120;
    Versions() {
        v100 = {{"Orlix.exe", noise(200'000, 1)}, {"data/world.pak", noise(1'500'000, 2)}, {"data/notes.txt", "notes"}};
        v110 = v100;
        v110["data/world.pak"].replace(700'000, 2000, noise(2000, 3));
        v110["Orlix.exe"][5000] ^= 1;
        v120 = v110;
        v120["data/world.pak"] += noise(30'000, 4);
        v120["data/new.txt"] = "new in 1.2.0";
    }
};

// The patch archive of a step: every changed or new file and manifest.txt.
std::string patch_archive(const Tree& before, const Tree& after) {
    json entries = json::array();
    TempDir parts;
    int n = 0;
    for (const auto& [path, content] : after) {
        const auto it = before.find(path);
        if (it != before.end() && it->second == content) continue;
        const fs::path file = parts / std::to_string(n++);
        write_file(file, content);
        entries.push_back({{"name", path}, {"file", file.string()}});
    }
    entries.push_back({{"name", "manifest.txt"}, {"data", manifest_of(after)}});
    return test::make_zip_bytes(entries);
}

std::string delta_archive(const fs::path& parts, const std::string& from, const std::string& to, const Tree& before,
                          const Tree& after) {
    DeltaStepMaker maker(parts, from, to);
    for (const auto& [path, content] : after) {
        const auto it = before.find(path);
        if (it == before.end()) {
            maker.whole(path, content);
        } else if (it->second != content) {
            maker.delta(path, it->second, content);
        }
    }
    maker.whole("manifest.txt", manifest_of(after));
    return maker.bytes();
}

json delta_member(const std::string& archive, std::uint64_t room) {
    return {{"size", archive.size()}, {"sha256", sha256_of(archive)}, {"room", room}};
}

struct DeltaStore {
    TempDir scratch;
    Versions versions;
    ContentStore store;
    std::string patch110 = patch_archive(versions.v100, versions.v110);
    std::string patch120 = patch_archive(versions.v110, versions.v120);
    std::string delta110 = delta_archive(scratch / "d110", "1.0.0", "1.1.0", versions.v100, versions.v110);
    std::string delta120 = delta_archive(scratch / "d120", "1.1.0", "1.2.0", versions.v110, versions.v120);
    json catalogue;

    DeltaStore() {
        catalogue = {{"latestVersion", "1.2.0"},
                     {"currentBase", "1.0.0"},
                     {"versions", json::array({{{"version", "1.0.0"}, {"type", "base"}},
                                               {{"version", "1.1.0"}, {"type", "patch"}, {"previousVersion", "1.0.0"},
                                                {"delta", delta_member(delta110, 4'000'000)}},
                                               {{"version", "1.2.0"}, {"type", "patch"}, {"previousVersion", "1.1.0"},
                                                {"delta", delta_member(delta120, 4'000'000)}}})}};
        publish();
        store.put_archive("1.1.0.patch.zip", patch110);
        store.put_archive("1.2.0.patch.zip", patch120);
        store.put_archive("1.1.0.delta.zip", delta110);
        store.put_archive("1.2.0.delta.zip", delta120);
    }
    void publish() { store.set_catalogue(catalogue.dump()); }
};

// An installation of 1.0.0 as the launcher leaves it.
struct Game {
    TempDir root;
    fs::path dir = root / "game";
    explicit Game(const Tree& installed) {
        for (const auto& [path, content] : installed) write_file(dir / path, content);
        write_file(dir / "manifest.txt", manifest_of(installed));
        write_file(dir / "version.txt", "1.0.0");
    }
    Tree files() const {
        Tree files;
        for (const auto& [name, content] : test::snapshot_tree(dir)) {
            if (content == "<dir>" || name == "version.txt" || name == "manifest.txt") continue;
            if (name.rfind(".patch_tmp/", 0) == 0) continue;  // what a failed run downloaded stays there
            files[name] = content;
        }
        return files;
    }
};

struct UpdateRun : test::UpdateRun {
    using test::UpdateRun::UpdateRun;

    // How often a "downloading" series of `version` began: its first chunk's
    // event comes after anything else, counts from 0 again or announces
    // another length.
    int downloads_of(const std::string& version) const {
        const std::string message = "Downloading v" + version + ellipsis;
        int series = 0;
        bool in_series = false;
        std::uint64_t last = 0;
        std::uint64_t last_total = 0;
        for (const auto& event : events.events()) {
            const bool ours = event.payload["message"] == message;
            const std::uint64_t progress = event.payload["progress"].get<std::uint64_t>();
            const std::uint64_t total = event.payload["total"].get<std::uint64_t>();
            if (ours && (!in_series || progress <= last || total != last_total)) ++series;
            in_series = ours;
            last = progress;
            last_total = total;
        }
        return series;
    }
};

std::vector<std::string> archives_requested(const ContentStore& store) {
    std::vector<std::string> archives;
    for (const std::string& path : store.requested_paths()) {
        if (path.rfind("/windows/", 0) == 0) archives.push_back(path.substr(9));
    }
    return archives;
}

TEST(DeltaUpdate, TwoStepsThroughTheirDeltaArchivesAlone) {
    DeltaStore content;
    Game game(content.versions.v100);
    UpdateRun run(content.store.settings(), game.dir);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(archives_requested(content.store), (std::vector<std::string>{"1.1.0.delta.zip", "1.2.0.delta.zip"}))
        << "no patch archive is requested";
    EXPECT_TRUE(game.files() == content.versions.v120);
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.2.0");
    EXPECT_EQ(read_file(game.dir / "manifest.txt"), manifest_of(content.versions.v120));
    EXPECT_FALSE(fs::exists(game.dir / ".patch_tmp"));
    EXPECT_EQ(run.downloads_of("1.1.0"), 1);
    EXPECT_EQ(run.downloads_of("1.2.0"), 1);
    const auto lines = run.events.lines();
    EXPECT_EQ(lines.back(), "done 0/0 v1.2.0 ready");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "extracting 1/4 Extracting files" + ellipsis + " (1/4)"), lines.end())
        << "the index, the pack, the executable and manifest.txt of 1.1.0";
}

// The delta road gives up with nothing moved in; the step comes from its
// patch archive, "Downloading v1.1.0…" a second time, and the result is the
// same.
TEST(DeltaUpdate, FallsBackToThePatchArchive) {
    struct Case {
        const char* label;
        std::function<void(DeltaStore&, Game&)> spoil;
        int downloads = 2;  // of v1.1.0: the delta archive's, then the patch archive's
    };
    const std::vector<Case> cases = {
        {"the player changed the basis", [](DeltaStore&, Game& g) {
             std::string pak = read_file(g.dir / "data/world.pak");
             pak[100] ^= 0x40;
             write_file(g.dir / "data/world.pak", pak);
         }},
        {"the player lost the basis", [](DeltaStore&, Game& g) { fs::remove(g.dir / "data/world.pak"); }},
        {"the delta archive's bytes are not the catalogue's", [](DeltaStore& c, Game&) {
             std::string other = c.delta110;
             other[other.size() / 2] ^= 1;
             c.store.put_archive("1.1.0.delta.zip", other);
         }},
        {"the delta archive is cut", [](DeltaStore& c, Game&) {
             c.store.put_archive("1.1.0.delta.zip", c.delta110.substr(0, c.delta110.size() / 2));
         }},
        {"the delta archive is missing", [](DeltaStore& c, Game&) {
             c.store.put_handler("1.1.0.delta.zip", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
         }, 1},
        {"a delta archive that matches its catalogue but not its step", [](DeltaStore& c, Game&) {
             c.store.put_archive("1.1.0.delta.zip", c.delta120);
             c.catalogue["versions"][1]["delta"] = delta_member(c.delta120, 4'000'000);
             c.publish();
         }},
    };
    for (const Case& c : cases) {
        DeltaStore content;
        Game game(content.versions.v100);
        c.spoil(content, game);
        UpdateRun run(content.store.settings(), game.dir);
        ASSERT_TRUE(run.outcome.ok()) << c.label << ": " << run.outcome.error();
        const auto archives = archives_requested(content.store);
        EXPECT_EQ(archives, (std::vector<std::string>{"1.1.0.delta.zip", "1.1.0.patch.zip", "1.2.0.delta.zip"}))
            << c.label;
        EXPECT_EQ(run.downloads_of("1.1.0"), c.downloads) << c.label;
        EXPECT_TRUE(game.files() == content.versions.v120) << c.label;
        EXPECT_EQ(read_file(game.dir / "version.txt"), "1.2.0") << c.label;
    }
}

TEST(DeltaUpdate, WhenThePatchArchiveFailsTooTheRunFailsWithItsText) {
    DeltaStore content;
    Game game(content.versions.v100);
    std::string pak = read_file(game.dir / "data/world.pak");
    pak[100] ^= 0x40;  // the delta road gives up
    write_file(game.dir / "data/world.pak", pak);
    content.store.put_archive("1.1.0.patch.zip", "this is no ZIP archive, just a page from a broken edge");
    const Tree before = game.files();

    UpdateRun run(content.store.settings(), game.dir);
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_EQ(run.outcome.error().rfind("invalid Zip archive: ", 0), 0u) << run.outcome.error();
    EXPECT_TRUE(game.files() == before) << "the installed version is intact";
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
    EXPECT_FALSE(fs::exists(game.dir / ".patch_tmp" / "1.1.0.delta")) << "nothing of the delta road is left";
}

TEST(DeltaUpdate, WithoutRoomForTheDeltaRoadTheStepTakesThePatchArchiveDirectly) {
    DeltaStore content;
    content.catalogue["versions"][1]["delta"]["room"] = std::uint64_t{1} << 50;
    content.publish();
    Game game(content.versions.v100);
    UpdateRun run(content.store.settings(), game.dir);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(archives_requested(content.store), (std::vector<std::string>{"1.1.0.patch.zip", "1.2.0.delta.zip"}));
    EXPECT_EQ(run.downloads_of("1.1.0"), 1);
    EXPECT_TRUE(game.files() == content.versions.v120);
}

TEST(DeltaUpdate, AStepWhoseDeltaMemberCannotBeReadTakesItsPatchArchive) {
    DeltaStore content;
    content.catalogue["versions"][1]["delta"] = "1.1.0.delta.zip";
    content.catalogue["versions"][2].erase("delta");
    content.publish();
    Game game(content.versions.v100);
    UpdateRun run(content.store.settings(), game.dir);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(archives_requested(content.store), (std::vector<std::string>{"1.1.0.patch.zip", "1.2.0.patch.zip"}));
    EXPECT_TRUE(game.files() == content.versions.v120);
}

// The same two steps through orlix-invoke, natively and (label wine) with
// orlix-invoke.exe, whose librsync.dll lies beside it.
TEST(DeltaUpdate, ThroughInvokeTwoStepsThroughTheirDeltaArchives) {
    DeltaStore content;
    Game game(content.versions.v100);
    const auto output = test::run_invoke({"download_update", json{{"installDir", test::subject_path(game.dir)}}.dump()},
                                         {{"ORLIX_CONTENT_URL", content.store.url()},
                                          {"ORLIX_CA_FILE", test::subject_path(content.store.server().ca_file())}});
    ASSERT_EQ(output.exit_status, 0) << testing::PrintToString(output.lines) << output.stderr_text;
    EXPECT_EQ(output.last_line(), R"({"ok":null})");
    EXPECT_EQ(archives_requested(content.store), (std::vector<std::string>{"1.1.0.delta.zip", "1.2.0.delta.zip"}));
    EXPECT_TRUE(game.files() == content.versions.v120);
    EXPECT_EQ(read_file(game.dir / "version.txt"), "1.2.0");
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The messages of the "extracting" events among orlix-invoke's lines.
std::vector<std::string> extracting_messages(const std::vector<std::string>& lines) {
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
        const json parsed = json::parse(line, nullptr, false);
        if (!parsed.contains("payload") || parsed["payload"].value("phase", "") != "extracting") continue;
        messages.push_back(parsed["payload"]["message"]);
    }
    return messages;
}

// Under Wine, another process (the game, a scanner, a backup tool) holds a
// basis open without sharing. The delta road gives way there with nothing
// moved in; the patch archive then fails on the same file with the system's
// text (Wine's: Windows words it otherwise), leaving, as a failed patch
// archive does, the entries it wrote before that one. version.txt still names
// 1.0.0, and once the file is let go the next run completes the update
// through the delta archives.
TEST(DeltaUpdate, ThroughInvokeABasisAnotherProcessHoldsFailsTheRunWithTheSystemsText) {
    if (test::invoke_subject() != test::InvokeSubject::Wine) GTEST_SKIP() << "only Windows keeps others off an open file";
    const std::string extracting = "Extracting files" + ellipsis;
    struct Case {
        const char* held;
        std::vector<std::string> written_before;   // the patch archive's entries before the held file
        std::vector<std::string> patch_extracted;  // the patch archive's entries done
    };
    const std::vector<Case> cases = {
        // The first entry of the patch archive.
        {"Orlix.exe", {}, {}},
        // The patch archive has written Orlix.exe before it reaches the pack.
        // In the next run 1.1.0's delta makes the same checked result from
        // that Orlix.exe (the unchanged blocks and the changed one).
        {"data/world.pak", {"Orlix.exe"}, {extracting + " (1/3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        DeltaStore content;
        Game game(content.versions.v100);
        const auto update = [&] {
            return test::run_invoke({"download_update", json{{"installDir", test::subject_path(game.dir)}}.dump()},
                                    {{"ORLIX_CONTENT_URL", content.store.url()},
                                     {"ORLIX_CA_FILE", test::subject_path(content.store.server().ca_file())}});
        };
        Tree expected = content.versions.v100;
        for (const std::string& path : c.written_before) expected[path] = content.versions.v110.at(path);

        test::WindowsFileHolder holder(game.dir / c.held);
        const auto failed = update();
        ASSERT_FALSE(failed.lines.empty()) << failed.stderr_text;
        EXPECT_EQ(failed.last_line(), R"x({"err":"Sharing violation. (os error 32)"})x");
        EXPECT_EQ(failed.exit_status, 1);
        // The delta road's events (of 4 entries) come first: its index, then
        // whatever files its two makers finished before one met the held
        // file, never all of them.
        const auto extracted = extracting_messages(failed.lines);
        const auto by_patch = std::find_if(extracted.begin(), extracted.end(),
                                           [](const std::string& message) { return !message.ends_with("/4)"); });
        const std::vector<std::string> by_delta(extracted.begin(), by_patch);
        ASSERT_FALSE(by_delta.empty()) << testing::PrintToString(extracted);
        EXPECT_EQ(by_delta.front(), extracting + " (1/4)");
        EXPECT_LT(by_delta.size(), 4u) << testing::PrintToString(extracted);
        EXPECT_EQ(std::vector<std::string>(by_patch, extracted.end()), c.patch_extracted);
        const auto first_archives = archives_requested(content.store);
        EXPECT_EQ(first_archives, (std::vector<std::string>{"1.1.0.delta.zip", "1.1.0.patch.zip"}));
        EXPECT_TRUE(game.files() == expected) << "1.0.0's files, but for what the patch archive wrote before the held one";
        EXPECT_EQ(read_file(game.dir / "version.txt"), "1.0.0");
        EXPECT_EQ(read_file(game.dir / "manifest.txt"), manifest_of(content.versions.v100));
        EXPECT_EQ(names_in(game.dir / ".patch_tmp"), std::vector<std::string>{"1.1.0.zip"})
            << "only the downloaded patch archive stays: nothing of the delta road, no lock";
        holder.release();

        const auto second = update();
        ASSERT_EQ(second.exit_status, 0) << testing::PrintToString(second.lines) << second.stderr_text;
        EXPECT_EQ(second.last_line(), R"({"ok":null})");
        const auto archives = archives_requested(content.store);
        EXPECT_EQ(std::vector<std::string>(archives.begin() + static_cast<std::ptrdiff_t>(first_archives.size()), archives.end()),
                  (std::vector<std::string>{"1.1.0.delta.zip", "1.2.0.delta.zip"}));
        EXPECT_TRUE(game.files() == content.versions.v120);
        EXPECT_EQ(read_file(game.dir / "version.txt"), "1.2.0");
        EXPECT_EQ(read_file(game.dir / "manifest.txt"), manifest_of(content.versions.v120));
        EXPECT_FALSE(fs::exists(game.dir / ".patch_tmp"));
    }
}

}  // namespace
}  // namespace orlix::updater
