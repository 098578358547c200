#pragma once
// What the updater's integration tests build their cases from: game files of
// random bytes, an installation directory with its staging directory, and one
// download_update run with the machine's platform or another disk.

#include <cstddef>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "commands/command_context.hpp"
#include "commands/updater/update_run.hpp"
#include "support/recording_event_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_names.hpp"

namespace orlix::test {

// `size` bytes that compress badly, the same for the same seed.
inline std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// The installation's manifest.txt for these files: one path a line.
inline std::string manifest_of(const Tree& files) {
    std::string text;
    for (const auto& [path, content] : files) text += path + "\n";
    return text;
}

// An installation directory (root/game), its staging directory and the path
// of the archive staged there, with what a command needs to run on it.
struct StagedInstallation {
    TempDir root;
    std::filesystem::path dir = root / "game";
    std::filesystem::path staging = dir / ".patch_tmp";
    std::filesystem::path archive;
    RecordingEventSink events;
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;

    explicit StagedInstallation(const std::string& archive_name) : archive(staging / archive_name) {}
};

// One download_update run into `dir`; its events and outcome.
struct UpdateRun {
    RecordingEventSink events;
    platform::SystemPlatform platform;
    Runtime runtime;
    Status outcome;

    UpdateRun(const Settings& settings, const std::filesystem::path& dir) {
        outcome = updater::download_update(dir, CommandContext{settings, events, runtime, platform.get()});
    }
    UpdateRun(const Settings& settings, const std::filesystem::path& dir, const platform::DiskSpace& disk) {
        const auto& system = platform.get();
        const platform::Platform with_disk{system.credentials, system.locations, system.processes, disk};
        outcome = updater::download_update(dir, CommandContext{settings, events, runtime, with_disk});
    }
};

}  // namespace orlix::test

// The names the updater tests use unqualified, taken in with one
// `using namespace kit_names;`.
namespace orlix::updater::kit_names {
using namespace test::common_names;
using nlohmann::json;
using test::manifest_of;
using test::noise;
}  // namespace orlix::updater::kit_names
