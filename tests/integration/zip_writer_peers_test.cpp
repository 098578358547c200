// Archives of our writer read by other programs: Debian's bsdtar and 7zz and
// Python's zipfile must list, test and extract them, ZIP64 and empty ones too,
// and see the fixed fields the writer promises.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/zip/archive_files.hpp"
#include "unit/zip/zip_test_kit.hpp"
#include "unit/publish/zip_writer_kit.hpp"

namespace orlix::zip {
namespace {

namespace fs = std::filesystem;
using orlix::test::GameFolder;
using orlix::test::read_file;
using orlix::test::TempDir;

struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program to its end and collects what it prints.
ToolRun run(const std::vector<std::string>& args) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], 1);
        dup2(pipe_ends[1], 2);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setenv("LC_ALL", "C.UTF-8", 1);  // names are UTF-8; the C locale cannot show them
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    ToolRun result;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Python's view of every entry: the header fields and a digest of the data it
// reads back (checked against the CRC-32 by zipfile itself).
constexpr const char* python_reader = R"(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    for info in archive.infolist():
        print(json.dumps({
            "name": info.filename, "create_system": info.create_system, "create_version": info.create_version,
            "extract_version": info.extract_version, "flag_bits": info.flag_bits, "date_time": list(info.date_time),
            "external_attr": info.external_attr, "compress_type": info.compress_type, "file_size": info.file_size,
            "extra": info.extra.hex(), "sha256": hashlib.sha256(archive.read(info)).hexdigest()}))
)";

std::string sha256_hex(std::string_view data) {
    Sha256 hash;
    hash.update(data);
    return to_hex(hash.finish());
}

std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = path_to_utf8(fs::relative(item.path(), root)).value();
        if (item.is_directory()) {
            tree[name + "/"] = "";
        } else {
            tree[name] = read_file(item.path());
        }
    }
    return tree;
}

struct Shape {
    const char* name;
    Zip64Limits limits;
    bool empty = false;
};

class ZipWriterPeers : public ::testing::TestWithParam<Shape> {};

TEST_P(ZipWriterPeers, ListTestAndExtract) {
    const Shape shape = GetParam();
    GameFolder game;
    TempDir out;
    const fs::path archive = out / "game.zip";
    const auto expected = shape.empty ? std::map<std::string, std::string>{} : game.expected();
    auto written = write_archive(archive, shape.empty ? std::vector<ArchiveSource>{} : game.sources(),
                                 {.threads = 2, .blocks_in_flight = 2, .zip64 = shape.limits});
    ASSERT_TRUE(written) << written.error();

    // Python: every field fixed, every digest right.
    const ToolRun python = run({"python3", "-c", python_reader, archive.string()});
    ASSERT_EQ(python.status, 0) << python.output;
    std::istringstream lines(python.output);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const auto entry = nlohmann::json::parse(line);
        const std::string name = entry["name"];
        names.push_back(name);
        ASSERT_TRUE(expected.contains(name)) << name;
        EXPECT_EQ(entry["sha256"], sha256_hex(expected.at(name))) << name;
        EXPECT_EQ(entry["file_size"], expected.at(name).size()) << name;
        EXPECT_EQ(entry["create_system"], 0) << name;
        EXPECT_EQ(entry["create_version"], 45) << name;
        EXPECT_EQ(entry["flag_bits"], 0x800) << name;
        EXPECT_EQ(entry["date_time"], nlohmann::json::parse("[1980,1,1,0,0,0]")) << name;
        EXPECT_EQ(entry["external_attr"], name.ends_with("/") ? 0x10 : 0) << name;
        const bool zip64 = !entry["extra"].get<std::string>().empty();
        EXPECT_EQ(entry["extract_version"], zip64 ? 45 : 20) << name;
        if (zip64) EXPECT_TRUE(entry["extra"].get<std::string>().starts_with("0100")) << name << ": ZIP64 only";
    }
    std::vector<std::string> sorted;
    for (const auto& [name, data] : expected) sorted.push_back(name);
    EXPECT_EQ(names, sorted);

    // 7-Zip tests every entry's data against its CRC-32.
    const ToolRun seven = run({"7zz", "t", archive.string()});
    EXPECT_EQ(seven.status, 0) << seven.output;
    EXPECT_NE(seven.output.find("Everything is Ok"), std::string::npos) << seven.output;

    // bsdtar lists in archive order and extracts what was given.
    const ToolRun listing = run({"bsdtar", "-tf", archive.string()});
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::string expected_listing;
    for (const auto& name : sorted) expected_listing += name + "\n";
    EXPECT_EQ(listing.output, expected_listing);
    EXPECT_EQ(run({"bsdtar", "-tvf", archive.string()}).status, 0);
    const fs::path extracted = out / "extracted";
    fs::create_directory(extracted);
    const ToolRun extract = run({"bsdtar", "-xf", archive.string(), "-C", extracted.string()});
    ASSERT_EQ(extract.status, 0) << extract.output;
    auto tree = read_tree(extracted);
    // Directories that only hold files appear in the tree but were not entries.
    for (auto it = tree.begin(); it != tree.end();) {
        it = it->first.ends_with("/") && !expected.contains(it->first) ? tree.erase(it) : std::next(it);
    }
    EXPECT_EQ(tree, expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ZipWriterPeers,
                         ::testing::Values(Shape{"plain", {}}, Shape{"zip64", {.size = 1000, .entries = 3}},
                                           Shape{"zip64_count_only", {.size = 0xFFFFFFFF, .entries = 2}},
                                           Shape{"empty", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlix::zip
