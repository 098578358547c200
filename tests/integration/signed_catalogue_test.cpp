// The content store as a launcher with a content key sees it: a signed
// catalogue, no rollback and no freeze, archives checked by size and SHA-256
// as they arrive, and room asked for before each download. Against a real
// HTTPS store with real archives; every refusal comes before anything is
// extracted, and the installed version stays whole.

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <thread>

#include "commands/updater/catalogue_fetch.hpp"
#include "commands/updater/catalogue_record.hpp"
#include "commands/updater/check_version.hpp"
#include "commands/updater/update_run.hpp"
#include "support/catalogue_signing.hpp"
#include "support/content_store.hpp"
#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "support/updater_kit.hpp"
#include "support/zip_maker.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CatalogueSigner;
using test::ContentStore;
using test::TempDir;
using test::make_zip_bytes;
using test::read_file;
using test::sha256_hex;
using test::signature_name;
using test::write_file;

constexpr const char* not_signed = "The content store's catalogue is not signed by the studio.";
constexpr const char* far_future = "2099-01-01T00:00:00Z";

struct Step {
    std::string version;
    std::string type;
    std::string previous;
    std::optional<std::uint64_t> size{};
    std::optional<std::string> sha256{};
    std::optional<std::uint64_t> growth{};
};

// A step that lists its archive's size, digest and growth.
Step checked_step(std::string version, std::string type, std::string previous, const std::string& archive,
                  std::uint64_t growth = 1000) {
    return {std::move(version), std::move(type), std::move(previous), archive.size(), sha256_hex(archive), growth};
}

std::string catalogue_of(const std::string& latest, const std::string& base, const std::vector<Step>& steps,
                         std::optional<std::uint64_t> revision, std::optional<std::string> expires = far_future) {
    json versions = json::array();
    for (const Step& step : steps) {
        json entry = {{"version", step.version}, {"type", step.type}};
        if (!step.previous.empty()) entry["previousVersion"] = step.previous;
        if (step.size) entry["size"] = *step.size;
        if (step.sha256) entry["sha256"] = *step.sha256;
        if (step.growth) entry["growth"] = *step.growth;
        versions.push_back(entry);
    }
    json document = {{"latestVersion", latest}, {"currentBase", base}};
    if (revision) document["revision"] = *revision;
    if (expires) document["expires"] = *expires;
    document["versions"] = versions;
    return document.dump();
}

std::string base_archive() {
    return make_zip_bytes(json::array({
        {{"name", "data/"}},
        {{"name", "data/a.pak"}, {"size", 1 << 20}},
        {{"name", "Orlix.exe"}, {"data", "game 1.0.0"}, {"method", "deflate"}},
        {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/a.pak\n"}},
    }));
}

std::string patch_archive() {
    return make_zip_bytes(json::array({
        {{"name", "Orlix.exe"}, {"data", "game 1.1.0"}},
        {{"name", "manifest.txt"}, {"data", "Orlix.exe\ndata/a.pak\n"}},
    }));
}

// The same length, other bytes: one byte of the archive changed.
std::string tampered(std::string archive) {
    archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x5A);
    return archive;
}

void install_version_1_0_0(const fs::path& dir) {
    write_file(dir / "Orlix.exe", "game 1.0.0");
    write_file(dir / "version.txt", "1.0.0");
    write_file(dir / "manifest.txt", "Orlix.exe\ndata/a.pak\n");
    write_file(dir / "data" / "a.pak", "the player's data");
}

// The installation without the staging directory, which a failed run leaves.
std::map<std::string, std::string> installed_tree(const fs::path& dir) {
    auto tree = test::snapshot_tree(dir);
    std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with(".patch_tmp"); });
    return tree;
}

struct UpdateRun : test::UpdateRun {
    using test::UpdateRun::UpdateRun;

    std::size_t extracting_events() const {
        std::size_t count = 0;
        for (const auto& e : events.events()) count += e.payload["phase"] == "extracting" ? 1 : 0;
        return count;
    }
};

// A launcher with `signer`'s key, keeping its records in a folder of the test's own.
struct Launcher {
    TempDir data;
    Settings settings;

    Launcher(const ContentStore& store, const CatalogueSigner& signer) : settings(store.settings()) {
        settings.content_public_key = signer.public_key();
        settings.content_record_dir = data / "content stores";
    }
};

class FixedDisk final : public platform::DiskSpace {
public:
    explicit FixedDisk(std::uint64_t available) : m_available(available) {}
    Result<std::uint64_t> available_bytes(const fs::path&) const override { return m_available; }

private:
    std::uint64_t m_available;
};

TEST(SignedCatalogue, TheGoodRoadInstallsAndRecordsTheRevision) {
    ContentStore store;
    CatalogueSigner signer;
    const std::string base = base_archive();
    const std::string catalogue = catalogue_of("1.0.0", "1.0.0", {checked_step("1.0.0", "base", "", base)}, 7);
    signer.publish(store, catalogue);
    store.put_archive("1.0.0.base.zip", base);
    Launcher launcher(store, signer);
    TempDir dir;

    UpdateRun run(launcher.settings, dir.path());
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(read_file(dir / "version.txt"), "1.0.0");
    EXPECT_EQ(read_file(dir / "Orlix.exe"), "game 1.0.0");
    EXPECT_EQ(store.requested_paths(), (std::vector<std::string>{"/version-history.json",
                                                                 "/signatures/" + signature_name(catalogue),
                                                                 "/windows/1.0.0.base.zip"}));

    const CatalogueRecord record(launcher.settings.content_record_dir, store.url());
    EXPECT_EQ(record.read(), (SeenCatalogue{7, sha256_hex(catalogue)}));

    auto status = check_version(launcher.settings, dir.path().string());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->status, "up_to_date");
}

// A signature that is missing, by another key, or of another catalogue: the
// catalogue is never read, and nothing else is asked for.
TEST(SignedCatalogue, ACatalogueNotSignedByTheKeyIsRefused) {
    const std::string catalogue = catalogue_of("1.0.0", "1.0.0", {checked_step("1.0.0", "base", "", base_archive())}, 3);
    CatalogueSigner studio;
    CatalogueSigner stranger;
    const std::string other_catalogue = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 3);
    struct Case {
        const char* name;
        std::function<void(ContentStore&)> sign;
        std::string text;
    };
    const Case cases[] = {
        {"no signature", [](ContentStore&) {}, not_signed},
        {"another key", [&](ContentStore& store) { store.put_signature(signature_name(catalogue), stranger.sign(catalogue)); },
         not_signed},
        {"another catalogue's signature",
         [&](ContentStore& store) { store.put_signature(signature_name(catalogue), studio.sign(other_catalogue)); },
         not_signed},
        {"not a signature file",
         [&](ContentStore& store) { store.put_signature(signature_name(catalogue), "<html>Access Denied</html>"); },
         not_signed},
        {"a body too large for a signature",
         [&](ContentStore& store) { store.put_signature(signature_name(catalogue), std::string(5000, 'x')); }, not_signed},
        {"403, as a bucket without list rights answers",
         [&](ContentStore& store) {
             store.put_signature_handler(signature_name(catalogue), [](const httplib::Request&, httplib::Response& r) {
                 r.status = 403;
                 r.set_content("<Error>AccessDenied</Error>", "application/xml");
             });
         },
         not_signed},
    };
    for (const Case& c : cases) {
        ContentStore store;
        store.set_catalogue(catalogue);
        store.put_archive("1.0.0.base.zip", base_archive());
        c.sign(store);
        Launcher launcher(store, studio);
        TempDir dir;
        install_version_1_0_0(dir.path());
        const auto before = installed_tree(dir.path());

        UpdateRun run(launcher.settings, dir.path());
        ASSERT_FALSE(run.outcome.ok()) << c.name;
        EXPECT_EQ(run.outcome.error(), c.text) << c.name;
        EXPECT_EQ(store.requested_paths(),
                  (std::vector<std::string>{"/version-history.json", "/signatures/" + signature_name(catalogue)}))
            << c.name;
        EXPECT_EQ(installed_tree(dir.path()), before) << c.name;

        auto status = check_version(launcher.settings, dir.path().string());
        ASSERT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.error(), c.text) << c.name;
        EXPECT_FALSE(CatalogueRecord(launcher.settings.content_record_dir, store.url()).read()) << c.name;
    }
}

// The signature's own request: a transport failure keeps the HTTP client's
// text, another status names it.
TEST(SignedCatalogue, TheSignaturesRequestFailingKeepsItsText) {
    const std::string catalogue = catalogue_of("1.0.0", "1.0.0", {}, 3);
    CatalogueSigner signer;
    ContentStore dropping;
    dropping.set_catalogue(catalogue);
    dropping.put_signature_handler(signature_name(catalogue), [&](const httplib::Request&, httplib::Response& r) {
        test::respond_and_drop(r, signer.sign(catalogue), 10);
    });
    Launcher launcher(dropping, signer);
    auto history = fetch_version_history(launcher.settings);
    ASSERT_FALSE(history.ok());
    EXPECT_EQ(history.error(),
              "request or response body error for url (" + dropping.url() + "/signatures/" + signature_name(catalogue) + ")");

    ContentStore failing;
    failing.set_catalogue(catalogue);
    failing.put_signature_handler(signature_name(catalogue), [](const httplib::Request&, httplib::Response& r) {
        r.status = 503;
        r.set_content("busy", "text/plain");
    });
    Launcher other(failing, signer);
    history = fetch_version_history(other.settings);
    ASSERT_FALSE(history.ok());
    EXPECT_EQ(history.error(),
              "HTTP 503 Service Unavailable fetching " + failing.url() + "/signatures/" + signature_name(catalogue));
}

// After revision 5 was accepted, the store offers something else. Each case
// asks the store itself once more (no-cache on both requests) before it
// answers; an edge that lags while the store behind it is current passes.
TEST(SignedCatalogue, NoRollbackNoFreeze) {
    CatalogueSigner signer;
    const std::string seen = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 5);
    const std::string older = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 4);
    const std::string same_revision_other_bytes = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 5, "2098-01-01T00:00:00Z");
    const std::string newer = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 6);
    const std::string expired = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 6, "2026-12-31T23:59:30Z");
    const std::string expired_offset = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 6, "2027-01-01T08:15:00+09:00");
    const std::string older_text =
        "The content store offers an older catalogue (revision 4) than this launcher has seen (revision 5).";
    struct Case {
        const char* name;
        std::string offered;                 // what the edge answers
        std::optional<std::string> fresh;    // what the store answers to no-cache, if other
        std::optional<std::string> text;     // none: accepted
        std::uint64_t recorded;              // the revision on record afterwards
    };
    const Case cases[] = {
        {"the same catalogue again", seen, std::nullopt, std::nullopt, 5},
        {"newer", newer, std::nullopt, std::nullopt, 6},
        {"older", older, std::nullopt, older_text, 5},
        {"same revision, other bytes", same_revision_other_bytes, std::nullopt,
         "The content store offers an older catalogue (revision 5) than this launcher has seen (revision 5).", 5},
        {"a lagging edge before a current store", older, newer, std::nullopt, 6},
        {"a lagging edge before a store just as old", older, older, older_text, 5},
        {"expired", expired, std::nullopt, "The content store's catalogue expired on 2026-12-31 23:59 UTC.", 5},
        {"expired, named in UTC", expired_offset, std::nullopt,
         "The content store's catalogue expired on 2026-12-31 23:15 UTC.", 5},
        {"an expired copy at the edge, a fresh one behind it", expired, newer, std::nullopt, 6},
    };
    for (const Case& c : cases) {
        ContentStore store;
        signer.publish(store, seen);
        Launcher launcher(store, signer);
        TempDir dir;
        install_version_1_0_0(dir.path());
        ASSERT_TRUE(fetch_version_history(launcher.settings).ok()) << c.name;

        for (const std::string* body : {&c.offered, c.fresh ? &*c.fresh : nullptr}) {
            if (body != nullptr) store.put_signature(signature_name(*body), signer.sign(*body));
        }
        store.set_catalogue(c.offered);
        if (c.fresh) store.set_fresh_catalogue(*c.fresh);
        const auto before = installed_tree(dir.path());
        const std::size_t asked_before = store.requested_paths().size();

        UpdateRun run(launcher.settings, dir.path());
        const auto paths = store.requested_paths();
        const std::vector<std::string> asked(paths.begin() + static_cast<std::ptrdiff_t>(asked_before), paths.end());
        if (!c.text) {
            EXPECT_TRUE(run.outcome.ok()) << c.name << ": " << run.outcome.error();
        } else {
            ASSERT_FALSE(run.outcome.ok()) << c.name;
            EXPECT_EQ(run.outcome.error(), *c.text) << c.name;
            EXPECT_EQ(installed_tree(dir.path()), before) << c.name;
            EXPECT_EQ(run.extracting_events(), 0u) << c.name;
        }
        const bool asked_again = c.offered != seen && c.offered != newer;
        if (asked_again) {
            const std::string& second = c.fresh ? *c.fresh : c.offered;
            EXPECT_EQ(asked, (std::vector<std::string>{"/version-history.json", "/signatures/" + signature_name(c.offered),
                                                       "/version-history.json (no-cache)",
                                                       "/signatures/" + signature_name(second) + " (no-cache)"}))
                << c.name;
        } else {
            EXPECT_EQ(asked.size(), 2u) << c.name << ": nothing asked twice";
        }
        const auto record = CatalogueRecord(launcher.settings.content_record_dir, store.url()).read();
        ASSERT_TRUE(record.has_value()) << c.name;
        EXPECT_EQ(record->revision, c.recorded) << c.name;
    }
}

// check_version goes through the same door, and one launcher's record holds
// for every command: the check refuses what the download saw surpassed.
TEST(SignedCatalogue, CheckVersionSharesTheRecord) {
    CatalogueSigner signer;
    ContentStore store;
    const std::string newer = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 9);
    const std::string older = catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 8);
    signer.publish(store, newer);
    Launcher launcher(store, signer);
    TempDir dir;
    install_version_1_0_0(dir.path());
    UpdateRun run(launcher.settings, dir.path());
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();

    signer.publish(store, older);
    auto status = check_version(launcher.settings, dir.path().string());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The content store offers an older catalogue (revision 8) than this launcher has seen (revision 9).");
}

// Checks and downloads overlap: whichever order they write in, the record
// ends at the highest revision any of them accepted.
TEST(SignedCatalogue, TheRecordOnlyEverRises) {
    TempDir data;
    const fs::path records = data / "content stores";
    constexpr int writers = 8;
    constexpr int revisions_each = 20;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            const CatalogueRecord record(records, "https://127.0.0.1:1");
            for (int i = 1; i <= revisions_each; ++i) {
                const std::uint64_t revision = static_cast<std::uint64_t>(i * writers + w);
                if (!record.admit({revision, "digest of " + std::to_string(revision)})) ++refused;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto last = CatalogueRecord(records, "https://127.0.0.1:1").read();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->revision, static_cast<std::uint64_t>(revisions_each * writers + writers - 1));
    EXPECT_EQ(last->sha256, "digest of " + std::to_string(last->revision));
    EXPECT_GT(refused.load(), 0) << "some writer found itself overtaken";
    EXPECT_FALSE(CatalogueRecord(records, "https://127.0.0.1:2").read()) << "each store has a record of its own";
}

// A record that cannot be kept leaves the check running: the signature and
// the expiry still hold, only the rollback check has nothing to go by.
TEST(SignedCatalogue, AnUnwritableRecordFolderDoesNotStopTheCheck) {
    CatalogueSigner signer;
    ContentStore store;
    signer.publish(store, catalogue_of("1.0.0", "1.0.0", {{"1.0.0", "base", ""}}, 2));
    Launcher launcher(store, signer);
    write_file(launcher.settings.content_record_dir, "a file where the folder would be");
    auto history = fetch_version_history(launcher.settings);
    ASSERT_TRUE(history.ok()) << history.error();
    EXPECT_EQ(history->revision, 2u);

    store.set_catalogue(catalogue_of("1.0.0", "1.0.0", {}, 3));
    history = fetch_version_history(launcher.settings);
    ASSERT_FALSE(history.ok());
    EXPECT_EQ(history.error(), not_signed);
}

// The archive must be the catalogue's: same length and other bytes, a body
// that runs on past its size (announced or not, or never ending), or one
// that ends short. The staged file goes, nothing is extracted, the installed
// version stays; with a key and without one alike.
TEST(SignedCatalogue, AnArchiveThatIsNotTheCataloguesIsDeletedUnextracted) {
    const std::string patch = patch_archive();
    const std::string mismatch = "The download of v1.1.0 does not match the catalogue.";
    using Serve = std::function<void(const httplib::Request&, httplib::Response&)>;
    const auto plain = [](std::string bytes) -> Serve {
        return [bytes](const httplib::Request&, httplib::Response& r) { r.set_content(bytes, "application/zip"); };
    };
    const auto chunked = [](std::string bytes) -> Serve {
        return [bytes](const httplib::Request&, httplib::Response& r) { test::respond_chunked(r, bytes, 100); };
    };
    const Serve endless = [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("application/zip", [](std::size_t, httplib::DataSink& sink) {
            const std::string block(16 * 1024, 'x');
            return sink.write(block.data(), block.size());
        });
    };
    struct Case {
        const char* name;
        Serve serve;
        bool keyed;
    };
    const Case cases[] = {
        {"same size, other bytes", plain(tampered(patch)), true},
        {"same size, other bytes, without a key", plain(tampered(patch)), false},
        {"longer than its size, announced", plain(patch + "trailing"), true},
        {"longer than its size, not announced", chunked(patch + "trailing"), true},
        {"longer than its size, without a key", chunked(patch + "trailing"), false},
        {"a body that never ends", endless, true},
        {"shorter than its size", plain(patch.substr(0, patch.size() - 1)), true},
    };
    for (const Case& c : cases) {
        ContentStore store;
        CatalogueSigner signer;
        const std::string catalogue =
            catalogue_of("1.1.0", "1.0.0", {{"1.0.0", "base", ""}, checked_step("1.1.0", "patch", "1.0.0", patch)}, 2);
        signer.publish(store, catalogue);
        store.put_handler("1.1.0.patch.zip", c.serve);
        Launcher launcher(store, signer);
        if (!c.keyed) launcher.settings.content_public_key.clear();
        TempDir dir;
        install_version_1_0_0(dir.path());
        const auto before = installed_tree(dir.path());

        UpdateRun run(launcher.settings, dir.path());
        ASSERT_FALSE(run.outcome.ok()) << c.name;
        EXPECT_EQ(run.outcome.error(), mismatch) << c.name;
        EXPECT_FALSE(fs::exists(dir / ".patch_tmp" / "1.1.0.zip")) << c.name;
        EXPECT_EQ(run.extracting_events(), 0u) << c.name;
        EXPECT_EQ(installed_tree(dir.path()), before) << c.name;
        const auto paths = store.requested_paths();
        EXPECT_EQ(paths.back(), "/windows/1.1.0.patch.zip") << c.name;
        EXPECT_EQ(paths.size(), c.keyed ? 3u : 2u) << c.name << ": a build without a key asks for no signature";
    }
}

// A store without the new members: a launcher without a key asks and
// answers exactly as before (no signature, no checks).
TEST(SignedCatalogue, AStoreWithoutTheMembersIsReadAsBefore) {
    ContentStore store;
    store.set_catalogue(test::catalogue_json("1.1.0", "1.0.0", {{"1.0.0", "base"}, {"1.1.0", "patch", "1.0.0"}}));
    store.put_archive("1.1.0.patch.zip", patch_archive());
    TempDir dir;
    install_version_1_0_0(dir.path());
    UpdateRun run(store.settings(), dir.path());
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(read_file(dir / "Orlix.exe"), "game 1.1.0");
    EXPECT_EQ(store.requested_paths(), (std::vector<std::string>{"/version-history.json", "/windows/1.1.0.patch.zip"}));
}

// Room for the archive, its growth and the 64 MiB reserve, asked just before
// each archive's request: the second step of a chain is judged by the room
// left after the first.
TEST(SignedCatalogue, RoomIsAskedForBeforeEachDownload) {
    const std::string patch = patch_archive();
    constexpr std::uint64_t mib = 1 << 20;
    const std::uint64_t growth = 10 * mib;
    const std::uint64_t needed = patch.size() + growth + 64 * mib;
    struct Case {
        const char* name;
        std::uint64_t available;
        std::string text;  // "": installed
    };
    const Case cases[] = {
        {"room to spare", needed + mib, ""},
        {"exactly enough", needed, ""},
        {"one byte short", needed - 1, "Not enough free disk space to install the update: 75 MB needed, 74 MB free."},
        {"nearly full", 3 * mib + 5, "Not enough free disk space to install the update: 75 MB needed, 3 MB free."},
    };
    for (const Case& c : cases) {
        ContentStore store;
        CatalogueSigner signer;
        signer.publish(store, catalogue_of("1.1.0", "1.0.0", {{"1.0.0", "base", ""},
                                                              checked_step("1.1.0", "patch", "1.0.0", patch, growth)}, 2));
        store.put_archive("1.1.0.patch.zip", patch);
        Launcher launcher(store, signer);
        TempDir dir;
        install_version_1_0_0(dir.path());
        const auto before = installed_tree(dir.path());

        UpdateRun run(launcher.settings, dir.path(), FixedDisk(c.available));
        if (c.text.empty()) {
            EXPECT_TRUE(run.outcome.ok()) << c.name << ": " << run.outcome.error();
            EXPECT_EQ(read_file(dir / "version.txt"), "1.1.0") << c.name;
            continue;
        }
        ASSERT_FALSE(run.outcome.ok()) << c.name;
        EXPECT_EQ(run.outcome.error(), c.text) << c.name;
        EXPECT_EQ(store.requested_paths().size(), 2u) << c.name << ": the archive was not asked for";
        EXPECT_EQ(installed_tree(dir.path()), before) << c.name;
    }
}

TEST(SignedCatalogue, AKeylessLauncherReachesNoStoreElsewhere) {
    for (const std::string url : {"https://content.invalid", "https://127.0.0.1@content.invalid",
                                  "https://localhost.content.invalid:8444"}) {
        Settings settings;
        settings.content_url = url;
        const std::string text = "This launcher has no key to check the content store at " + url + ".";
        auto status = check_version(settings, "/nonexistent");
        ASSERT_FALSE(status.ok()) << url;
        EXPECT_EQ(status.error(), text);
        TempDir dir;
        install_version_1_0_0(dir.path());
        const auto before = installed_tree(dir.path());
        UpdateRun run(settings, dir.path());
        ASSERT_FALSE(run.outcome.ok()) << url;
        EXPECT_EQ(run.outcome.error(), text);
        EXPECT_EQ(installed_tree(dir.path()), before) << url;
    }
}

// ---- the same roads through orlix-invoke, natively and under Wine ---------------------------

// A store at a URL of its own, so that what a launcher records of it (under
// Wine in the prefix's own data folder) meets no other test's store.
struct InvokeStore {
    ContentStore store{test::unique_store_prefix()};
    CatalogueSigner signer;
    TempDir data;  // the native launcher's data folder (XDG_DATA_HOME)

    std::map<std::string, std::string> environment(bool keyed = true) const {
        std::map<std::string, std::string> env{{"ORLIX_CONTENT_URL", store.url()},
                                               {"ORLIX_CA_FILE", test::subject_path(store.server().ca_file())},
                                               {"XDG_DATA_HOME", data.path().string()}};
        if (keyed) env["ORLIX_CONTENT_PUBKEY"] = signer.public_key();
        return env;
    }
};

test::InvokeOutput invoke(const std::string& command, const fs::path& dir, const std::map<std::string, std::string>& env) {
    return test::run_invoke({command, json{{"installDir", test::subject_path(dir)}}.dump()}, env);
}

std::string err(const std::string& text) { return json{{"err", text}}.dump(); }

TEST(SignedCatalogue, ThroughInvokeTheGoodRoadAndEachRefusal) {
    const std::string base = base_archive();
    const std::string patch = patch_archive();
    const auto chain = [&](std::uint64_t revision, const std::string& served_patch, std::optional<std::string> expires = far_future) {
        return catalogue_of("1.1.0", "1.0.0",
                            {checked_step("1.0.0", "base", "", base), checked_step("1.1.0", "patch", "1.0.0", patch)},
                            revision, std::move(expires));
    };
    InvokeStore s;
    s.signer.publish(s.store, chain(5, patch));
    s.store.put_archive("1.0.0.base.zip", base);
    s.store.put_archive("1.1.0.patch.zip", tampered(patch));
    TempDir dir;
    const fs::path game = dir / "game";

    // The base installs; the patch of the same size and other bytes does not.
    auto output = invoke("download_update", game, s.environment());
    EXPECT_EQ(output.last_line(), R"({"ok":null})") << output.stderr_text;
    output = invoke("download_update", game, s.environment());
    EXPECT_EQ(output.last_line(), err("The download of v1.1.0 does not match the catalogue.")) << output.stderr_text;
    EXPECT_EQ(read_file(game / "version.txt"), "1.0.0");
    EXPECT_EQ(read_file(game / "Orlix.exe"), "game 1.0.0");
    EXPECT_FALSE(fs::exists(game / ".patch_tmp" / "1.1.0.zip"));
    const auto installed = installed_tree(game);

    const auto expect_refused = [&](const std::string& what, const std::string& text) {
        for (const char* command : {"check_version", "download_update"}) {
            const auto refused = invoke(command, game, s.environment());
            EXPECT_EQ(refused.last_line(), err(text)) << what << ", " << command << ": " << refused.stderr_text;
            EXPECT_EQ(refused.exit_status, 1) << what;
        }
        EXPECT_EQ(installed_tree(game), installed) << what;
    };

    s.store.set_catalogue(chain(5, patch, "2098-01-01T00:00:00Z"));
    expect_refused("no signature", not_signed);

    CatalogueSigner stranger;
    s.store.put_signature(signature_name(chain(5, patch, "2098-01-01T00:00:00Z")), stranger.sign(chain(5, patch, "2098-01-01T00:00:00Z")));
    expect_refused("another key", not_signed);

    s.signer.publish(s.store, chain(5, patch, "2098-01-01T00:00:00Z"));
    expect_refused("same revision, other bytes",
                   "The content store offers an older catalogue (revision 5) than this launcher has seen (revision 5).");

    s.signer.publish(s.store, chain(4, patch));
    expect_refused("older", "The content store offers an older catalogue (revision 4) than this launcher has seen (revision 5).");

    s.signer.publish(s.store, chain(6, patch, "2026-06-30T12:00:00Z"));
    expect_refused("expired", "The content store's catalogue expired on 2026-06-30 12:00 UTC.");

    // A lagging edge before a current store, and the right patch at last.
    s.store.put_archive("1.1.0.patch.zip", patch);
    s.signer.publish(s.store, chain(4, patch));
    const std::string current = chain(7, patch);
    s.store.put_signature(signature_name(current), s.signer.sign(current));
    s.store.set_fresh_catalogue(current);
    output = invoke("download_update", game, s.environment());
    EXPECT_EQ(output.last_line(), R"({"ok":null})") << output.stderr_text;
    EXPECT_EQ(read_file(game / "version.txt"), "1.1.0");
    EXPECT_EQ(read_file(game / "Orlix.exe"), "game 1.1.0");
}

TEST(SignedCatalogue, ThroughInvokeAKeylessLauncherAtAStoreElsewhere) {
    TempDir dir;
    for (const std::string url : {"https://content.invalid", "https://127.0.0.1:8444@content.invalid"}) {
        const auto output = invoke("check_version", dir / "game", {{"ORLIX_CONTENT_URL", url}});
        EXPECT_EQ(output.last_line(), err("This launcher has no key to check the content store at " + url + "."))
            << output.stderr_text;
        EXPECT_EQ(output.exit_status, 1);
    }
}

// Under Wine as natively, a step whose size and growth no disk here holds is
// refused before its archive is asked for, with the system's own answer.
TEST(SignedCatalogue, ThroughInvokeAStepNoDiskHoldsIsRefusedBeforeItsRequest) {
    InvokeStore s;
    const std::uint64_t growth = std::uint64_t{1} << 50;
    const std::string base = base_archive();
    s.signer.publish(s.store, catalogue_of("1.0.0", "1.0.0", {checked_step("1.0.0", "base", "", base, growth)}, 1));
    s.store.put_archive("1.0.0.base.zip", base);
    TempDir dir;
    const auto output = invoke("download_update", dir / "game", s.environment());
    const std::string needed_mb = std::to_string((base.size() + growth + (64u << 20) + (1u << 20) - 1) >> 20);
    const std::string expected = "Not enough free disk space to install the update: " + needed_mb + " MB needed, ";
    ASSERT_FALSE(output.lines.empty()) << output.stderr_text;
    EXPECT_TRUE(output.last_line().starts_with(R"({"err":")" + expected)) << output.last_line();
    EXPECT_TRUE(output.last_line().ends_with(R"( MB free."})")) << output.last_line();
    EXPECT_EQ(s.store.requested_paths().size(), 2u) << "catalogue and signature only";
}

// A real small disk: a tmpfs mounted for the test (root only; skipped
// elsewhere). The check's figures are the file system's own.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::uint64_t bytes) {
        m_dir.emplace();
        m_mounted = ::mount("tmpfs", m_dir->path().c_str(), "tmpfs", 0,
                            ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (m_mounted) ::umount2(m_dir->path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const fs::path& path() const { return m_dir->path(); }

private:
    std::optional<TempDir> m_dir;
    bool m_mounted = false;
};

TEST(SignedCatalogue, ThroughInvokeTooLittleRoomOnARealSmallDisk) {
    const std::string base = base_archive();
    const std::uint64_t growth = 2u << 20;
    const std::uint64_t needed = base.size() + growth + (64u << 20);
    struct Case {
        const char* name;
        std::uint64_t disk;
        bool fits;
    };
    const Case cases[] = {
        {"too small", 32u << 20, false},
        {"large enough", needed + (4u << 20), true},
    };
    for (const Case& c : cases) {
        SmallTmpfs disk(c.disk);
        if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        InvokeStore s;
        s.signer.publish(s.store, catalogue_of("1.0.0", "1.0.0", {checked_step("1.0.0", "base", "", base, growth)}, 1));
        s.store.put_archive("1.0.0.base.zip", base);
        const fs::path game = disk.path() / "game";
        const auto output = invoke("download_update", game, s.environment());
        if (c.fits) {
            EXPECT_EQ(output.last_line(), R"({"ok":null})") << c.name << ": " << output.stderr_text;
            EXPECT_EQ(read_file(game / "Orlix.exe"), "game 1.0.0") << c.name;
            continue;
        }
        const std::uint64_t free_mb = fs::space(disk.path()).available >> 20;
        EXPECT_EQ(output.last_line(), err("Not enough free disk space to install the update: " +
                                          std::to_string((needed + (1u << 20) - 1) >> 20) + " MB needed, " +
                                          std::to_string(free_mb) + " MB free."))
            << c.name << ": " << output.stderr_text;
        EXPECT_EQ(s.store.requested_paths().size(), 2u) << c.name << ": catalogue and signature only";
        EXPECT_FALSE(fs::exists(game / "Orlix.exe")) << c.name;
    }
}

}  // namespace
}  // namespace orlix::updater
