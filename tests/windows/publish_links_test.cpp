// orlix-publish's directory store under Windows: an archive's second name is
// a hard link made by the system (one file with two names, no bytes copied),
// never over a name already taken, in a store whose path is not ASCII; and a
// channel that starts from the live catalogue shares the live archives' files.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "tools/publish/commands/promote.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/stores/store.hpp"
#include "windows_test_support.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;
using wintest::read_bytes;
using wintest::ScratchDir;

// Which file a name leads to, and how many names that file has.
struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    DWORD links = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const fs::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        info.nNumberOfLinks};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    wintest::write_bytes(path, bytes);
}

// A store below a folder named in three scripts, as a studio's share may be.
struct LinkStore {
    ScratchDir dir{L"publish-links"};
    fs::path root = dir.path() / L"Ver\u00f6ffentlichung \u6f22\u5b57 \U0001F3AE" / L"store";
    DirectoryStore store{root};

    fs::path at(const std::string& name) const { return store.path_of(name); }
    // The fallback copy is finished in the scratch directory's copies/: its
    // absence shows the name was made, or refused, by the link call alone.
    bool copied_anything() const { return fs::exists(root / L".publish-tmp" / L"copies"); }
};

TEST(WindowsPublishStore, CopyNewGivesTheSameFileASecondNameAndNeverWritesOverOne) {
    LinkStore s;
    write_bytes(s.at("windows/1.0.0.base.zip"), "archive one");
    write_bytes(s.at("windows/1.1.0.patch.zip"), "archive two");
    const std::string second = "channels/beta/windows/1.0.0.base.zip";

    ASSERT_EQ(s.store.copy_new("windows/1.0.0.base.zip", second).value(), SecondName::Linked);
    const auto live = identity_of(s.at("windows/1.0.0.base.zip"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->links, 2u);
    EXPECT_EQ(identity_of(s.at(second)), live) << "one file, two names";
    EXPECT_EQ(read_bytes(s.at(second)), "archive one");

    // The same again: the name is there with these bytes, and no third name.
    EXPECT_EQ(s.store.copy_new("windows/1.0.0.base.zip", second).value(), SecondName::AlreadyExists);
    EXPECT_EQ(identity_of(s.at(second)), live);

    // Other bytes for a taken name: refused, the name keeps its file.
    EXPECT_EQ(s.store.copy_new("windows/1.1.0.patch.zip", second).value(), SecondName::AlreadyExists);
    EXPECT_EQ(read_bytes(s.at(second)), "archive one");
    EXPECT_EQ(identity_of(s.at(second)), live);
    EXPECT_EQ(identity_of(s.at("windows/1.1.0.patch.zip"))->links, 1u);
    EXPECT_FALSE(s.copied_anything()) << "a taken name was mistaken for a file system without links";

    EXPECT_EQ(s.store.copy_new("windows/9.zip", "windows/10.zip").error(), "The store has no file windows/9.zip to copy.");
    EXPECT_FALSE(fs::exists(s.at("windows/10.zip")));
}

// The live catalogue: 1.0.0 base, 1.1.0 patch, 1.1.0's file list.
const std::vector<std::pair<std::string, std::string>> live_files = {
    {"windows/1.0.0.base.zip", "base bytes"},
    {"windows/1.1.0.patch.zip", "patch bytes"},
    {"files/1.1.0.txt", "file list"},
};
const std::string live_catalogue = R"({"latestVersion": "1.1.0", "currentBase": "1.0.0", "versions": [
  {"version": "1.0.0", "type": "base"},
  {"version": "1.1.0", "type": "patch", "previousVersion": "1.0.0"}]}
)";

// What a catalogue offers without the members that let a launcher check its
// archives (which a channel's first catalogue gains).
Json without_checking_members(Json catalogue) {
    catalogue.erase("fileLists");
    for (Json& step : catalogue["versions"]) {
        for (const char* name : {"size", "sha256", "growth"}) step.erase(name);
    }
    return catalogue;
}

// Seeds `channel`; the reporter's lines, or the failure text as the only line.
Result<std::vector<Json>> seed(const ChannelStore& channel, const fs::path& report_file) {
    std::FILE* out = _wfopen(report_file.c_str(), L"w+b");
    if (!out) return fail("no report file");
    Status seeded = Ok{};
    {
        Reporter reporter(OutputForm::JsonLines, ProgressBar::Off, out, out);
        seeded = seed_channel(channel, reporter);
    }
    std::fclose(out);
    if (!seeded) return seeded.failure();
    std::vector<Json> lines;
    std::string text = read_bytes(report_file);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(parse_json(text.substr(start, end - start)).value());
    }
    return lines;
}

TEST(WindowsPublishStore, AChannelStartsWithLinksToTheLiveFiles) {
    LinkStore s;
    for (const auto& [name, bytes] : live_files) write_bytes(s.at(name), bytes);
    write_bytes(s.at("version-history.json"), live_catalogue);

    const ChannelStore beta(s.store, "beta");
    auto lines = seed(beta, s.dir.path() / L"report.jsonl");
    ASSERT_TRUE(lines.ok()) << lines.error();
    ASSERT_FALSE(lines->empty());
    EXPECT_EQ(lines->back()["step"], "seed");
    EXPECT_EQ(lines->back()["files"], 3);
    EXPECT_EQ(lines->back()["copied"], 0);
    for (const auto& [name, bytes] : live_files) {
        const auto live = identity_of(s.at(name));
        ASSERT_TRUE(live) << name;
        EXPECT_EQ(live->links, 2u) << name;
        EXPECT_EQ(identity_of(s.at(beta.prefix() + name)), live) << name;
    }
    // The live offer, stamped as the channel's first catalogue.
    const Json channel_catalogue = parse_json(read_bytes(s.at("channels/beta/version-history.json"))).value();
    EXPECT_TRUE(same_offer(without_checking_members(channel_catalogue), parse_json(live_catalogue).value()));
    EXPECT_EQ(channel_catalogue["revision"], 1);
    EXPECT_FALSE(fs::exists(s.at("publish.lock")));
    EXPECT_FALSE(s.copied_anything());
}

// A channel name that is already taken before the channel starts.
TEST(WindowsPublishStore, AChannelStartKeepsTheSameBytesAndRefusesOtherBytes) {
    struct Case {
        const char* what;
        std::string bytes;           // already at channels/gamma/windows/1.1.0.patch.zip
        const char* failure_prefix;  // none: the channel starts
    };
    const Case cases[] = {
        {"the same bytes in a file of its own", "patch bytes", nullptr},
        {"other bytes", "someone else's bytes",
         "The store already holds channels/gamma/windows/1.1.0.patch.zip with other content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkStore s;
        for (const auto& [name, bytes] : live_files) write_bytes(s.at(name), bytes);
        write_bytes(s.at("version-history.json"), live_catalogue);
        const fs::path taken = s.at("channels/gamma/windows/1.1.0.patch.zip");
        write_bytes(taken, c.bytes);
        const auto before = identity_of(taken);

        const ChannelStore gamma(s.store, "gamma");
        auto lines = seed(gamma, s.dir.path() / L"report.jsonl");
        EXPECT_EQ(read_bytes(taken), c.bytes);
        EXPECT_EQ(identity_of(taken), before) << "the taken name keeps its own file";
        EXPECT_FALSE(fs::exists(s.at("publish.lock")));
        if (c.failure_prefix) {
            ASSERT_FALSE(lines.ok());
            EXPECT_EQ(lines.error().rfind(c.failure_prefix, 0), 0u) << lines.error();
            EXPECT_FALSE(fs::exists(s.at("channels/gamma/version-history.json")));
            EXPECT_FALSE(fs::exists(s.at("channels/gamma/windows/1.0.0.base.zip"))) << "nothing linked before the refusal";
            continue;
        }
        ASSERT_TRUE(lines.ok()) << lines.error();
        EXPECT_EQ(identity_of(s.at("channels/gamma/windows/1.0.0.base.zip")), identity_of(s.at("windows/1.0.0.base.zip")));
        EXPECT_TRUE(same_offer(without_checking_members(parse_json(read_bytes(s.at("channels/gamma/version-history.json"))).value()),
                               parse_json(live_catalogue).value()));
    }
}

}  // namespace
}  // namespace orlix::publish
