// The delta road on Windows, under Wine: positioned reads of the installed
// files and moves by handle, and a basis that another program holds open
// without sharing, which leaves the step to its patch archive (which fails on
// the same file with the system's text).

#include <gtest/gtest.h>

#include <random>

#include "base/sha256.hpp"
#include "commands/updater/delta_install.hpp"
#include "commands/updater/install_archive.hpp"
#include "delta/delta_index.hpp"
#include "delta/delta_make.hpp"
#include "tools/publish/zip/archive_files.hpp"
#include "windows_test_support.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;
using wintest::read_bytes;
using wintest::ScratchDir;
using wintest::write_bytes;

// Builds a small installation in a scratch directory, makes update archives for it and runs the
// real install functions on them. Step holds the old and new contents and writes them either as a
// delta archive or as a patch archive. Installation lays the old version out on disk and supplies
// the CommandContext, with this sink discarding the events. One test lets the delta succeed, and
// the other blocks the old file so that the delta hands over to the patch archive.
class NoEvents final : public EventSink {
public:
    void emit(std::string_view, std::string) override {}
};

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same bytes on each run.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

delta::FileDigest digest_of(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes);
    return {bytes.size(), to_hex(hash.finish())};
}

// The returned function refers to the string without copying it, so the string must outlive the
// reader. The position sits in a shared_ptr, so copies of the function continue from the same
// place instead of starting again.
delta::ReadNext reader_of(const std::string& bytes) {
    auto at = std::make_shared<std::size_t>(0);
    return [&bytes, at](std::span<std::uint8_t> into) -> Result<std::size_t> {
        // The count shrinks near the end and is 0 once everything is read. With 1,000,000 bytes
        // and a 300,000-byte buffer the calls give 300,000 three times, then 100,000, then 0.
        const std::size_t count = std::min(into.size(), bytes.size() - *at);
        std::copy_n(bytes.data() + *at, count, reinterpret_cast<char*>(into.data()));
        *at += count;
        return count;
    };
}

// The step 1.0.0 -> 1.1.0 of one pack, as a delta archive and as a patch archive.
struct Step {
    std::string old_pak = noise(1'000'000, 1);
    std::string new_pak;
    std::string manifest = "Orlix.exe\ndata/world.pak\n";
    Step() {
        new_pak = old_pak;
        // The new pack is 1,005,000 bytes long. Its last 600,000 bytes equal the old ones but sit
        // 5,000 further on, so they can be reused only by copying from a different offset.
        new_pak.insert(400'000, noise(5000, 2));
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void write_delta_archive(const fs::path& out) const {
        std::string made;
        auto ok = delta::make_delta({old_pak.size(), reader_of(old_pak), reader_of(new_pak)}, 1024,
                                    [&made](std::span<const std::uint8_t> bytes) {
                                        made.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                                        return Status();
                                    });
        ASSERT_TRUE(ok.ok()) << ok.error();
        // The names d/0 and w/1 must match the archive entries written below. The manifest is
        // carried whole and has no old digest, while the pack lists the digests of both its basis
        // and its result.
        delta::DeltaIndex index{"1.0.0", "1.1.0",
                                {{"data/world.pak", delta::FileKind::Delta, "d/0", digest_of(old_pak), digest_of(new_pak)},
                                 {"manifest.txt", delta::FileKind::Whole, "w/1", std::nullopt, digest_of(manifest)}}};
        zip::WriteOptions options;
        options.first_entry = delta::index_entry_name;
        auto written = zip::write_archive(out,
                                          {{delta::index_entry_name, delta::delta_index_text(index)},
                                           {"d/0", made},
                                           {"w/1", manifest}},
                                          options);
        ASSERT_TRUE(written.ok()) << written.error();
    }
    void write_patch_archive(const fs::path& out) const {
        auto written = zip::write_archive(out, {{"data/world.pak", new_pak}, {"manifest.txt", manifest}}, {});
        ASSERT_TRUE(written.ok()) << written.error();
    }
};

// Members are initialised in the order they are declared, so root must stay before dir, and dir
// before staging.
struct Installation {
    ScratchDir root;
    fs::path dir;
    fs::path staging;
    Step step;
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;
    NoEvents events;

    explicit Installation(const std::wstring& name) : root(name), dir(root.path() / L"game"), staging(dir / L".patch_tmp") {
        fs::create_directories(dir / L"data");
        fs::create_directories(staging);
        write_bytes(dir / L"Orlix.exe", "game");
        write_bytes(dir / L"data" / L"world.pak", step.old_pak);
        write_bytes(dir / L"manifest.txt", step.manifest);
        write_bytes(dir / L"version.txt", "1.0.0");
    }
    CommandContext context() { return CommandContext{settings, events, runtime, platform.get()}; }
    DeltaInstall install_delta() {
        step.write_delta_archive(staging / L"1.1.0.delta.zip");
        return install_delta_archive({staging / L"1.1.0.delta.zip", dir, staging, "1.0.0", "1.1.0"}, context());
    }
};

TEST(WindowsDeltaInstall, AppliesADeltaToTheInstalledFile) {
    Installation installation(L"delta-apply");
    const DeltaInstall done = installation.install_delta();
    ASSERT_EQ(done.end, DeltaInstall::End::Installed) << done.text;
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing a megabyte of binary
    // data.
    EXPECT_TRUE(read_bytes(installation.dir / L"data" / L"world.pak") == installation.step.new_pak);
    EXPECT_EQ(read_bytes(installation.dir / L"version.txt"), "1.1.0");
    // The working directory named after the delta archive must be gone after a successful install.
    EXPECT_FALSE(fs::exists(installation.staging / L"1.1.0.delta"));
}

TEST(WindowsDeltaInstall, ABasisHeldWithoutSharingLeavesTheStepToItsPatchArchive) {
    Installation installation(L"delta-held");
    const fs::path pak = installation.dir / L"data" / L"world.pak";
    // A share mode of 0 makes other attempts to open the file fail with a sharing violation, error
    // 32.
    const HANDLE held = CreateFileW(pak.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DeltaInstall by_delta = installation.install_delta();
    installation.step.write_patch_archive(installation.staging / L"1.1.0.zip");
    const Status by_patch = install_archive({installation.staging / L"1.1.0.zip", installation.dir, installation.staging},
                                            "1.1.0", installation.context());
    // The handle is closed before the first check on either result, because a failing ASSERT would
    // return and leave the file held. Both installs have to run while it is still open.
    CloseHandle(held);

    // TakePatch tells the caller to use the patch archive for this step. That archive fails too,
    // as it needs the same held file, and the pack and version.txt must then still be those of
    // 1.0.0.
    ASSERT_EQ(by_delta.end, DeltaInstall::End::TakePatch) << by_delta.text;
    EXPECT_NE(by_delta.text.find("(os error 32)"), std::string::npos) << by_delta.text;
    ASSERT_FALSE(by_patch.ok());
    EXPECT_NE(by_patch.error().find("(os error 32)"), std::string::npos) << by_patch.error();
    EXPECT_TRUE(read_bytes(pak) == installation.step.old_pak) << "the installed version is intact";
    EXPECT_EQ(read_bytes(installation.dir / L"version.txt"), "1.0.0");
}

}  // namespace
}  // namespace orlix::updater
