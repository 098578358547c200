// The delta benchmark's own tool: the studio's delta archive made from two
// builds, and the launcher's delta road installing it. bench/delta/run.sh
// builds and times it; each prints the seconds of its own work (after the
// file lists are read) on stdout.
//
// Usage: delta_bench make FROM TO PREVIOUS_DIR BUILD_DIR PATCH_ARCHIVE OUT
//        delta_bench apply FROM TO ARCHIVE INSTALL_DIR
// `make` first writes PATCH_ARCHIVE as a push packs it (every changed or new
// file and manifest.txt, through the tool's writer), then the delta archive
// OUT, and prints the delta archive's seconds, bytes, deltas and whole files,
// then the patch archive's bytes.
#include <chrono>
#include <iostream>
#include <map>

#include "commands/updater/delta_install.hpp"
#include "tools/publish/trees/build_scan.hpp"
#include "tools/publish/trees/delta_archive.hpp"
#include "tools/publish/zip/archive_files.hpp"
#include "zip/zip_archive.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orlix;

class CountingSink final : public EventSink {
public:
    void emit(std::string_view, std::string) override {}
};

Result<publish::FileList> list_of(const fs::path& dir) {
    auto scan = publish::scan_build(dir);
    if (!scan) return scan.failure();
    return publish::hash_build_files(scan->files, 0, {});
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int make(char** argv) {
    auto previous = list_of(argv[4]);
    auto current = list_of(argv[5]);
    if (!previous || !current) {
        std::cerr << (previous ? current.error() : previous.error()) << "\n";
        return 1;
    }
    std::vector<zip::ArchiveSource> sources;
    for (const auto& file : *current) {
        const auto* before = publish::find_record(*previous, file.path);
        if (!before || !(*before == file)) sources.push_back({file.path, fs::path(argv[5]) / file.path});
    }
    sources.push_back({"manifest.txt", publish::manifest_text(*current)});
    if (auto packed = zip::write_archive(argv[6], std::move(sources), {}); !packed) {
        std::cerr << packed.error() << "\n";
        return 1;
    }
    std::map<std::string, std::uint64_t> patch_bytes;
    auto patch = zip::ZipArchive::open(argv[6]);
    if (!patch) {
        std::cerr << patch.error() << "\n";
        return 1;
    }
    for (const auto& entry : patch->entries()) patch_bytes[entry.name] = entry.compressed_size;

    publish::DeltaArchiveInput input;
    input.from_version = argv[2];
    input.to_version = argv[3];
    input.previous = &*previous;
    input.previous_dir = argv[4];
    input.current = &*current;
    input.current_dir = argv[5];
    input.manifest = publish::manifest_text(*current);
    input.patch_bytes = [&patch_bytes](const std::string& path) { return patch_bytes[path]; };
    input.scratch = fs::path(argv[7]).parent_path() / "delta-scratch";
    const auto start = std::chrono::steady_clock::now();
    auto made = publish::make_delta_archive(input, argv[7]);
    if (!made) {
        std::cerr << made.error() << "\n";
        return 1;
    }
    std::cout << seconds_since(start) << " " << made->size << " " << made->deltas << " " << made->wholes << " "
              << fs::file_size(argv[6]) << "\n";
    return 0;
}

int apply(char** argv) {
    Settings settings;
    platform::SystemPlatform platform;
    Runtime runtime;
    CountingSink events;
    const fs::path archive = argv[4];
    const fs::path install_dir = argv[5];
    const auto start = std::chrono::steady_clock::now();
    const auto done = updater::install_delta_archive({archive, install_dir, archive.parent_path(), argv[2], argv[3]},
                                                     CommandContext{settings, events, runtime, platform.get()});
    if (done.end != updater::DeltaInstall::End::Installed) {
        std::cerr << done.text << "\n";
        return 1;
    }
    std::cout << seconds_since(start) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::string_view(argv[1]) == "make") return make(argv);
    if (argc == 6 && std::string_view(argv[1]) == "apply") return apply(argv);
    std::cerr << "usage: delta_bench make FROM TO PREVIOUS_DIR BUILD_DIR PATCH_ARCHIVE OUT\n"
                 "       delta_bench apply FROM TO ARCHIVE INSTALL_DIR\n";
    return 2;
}
