// libFuzzer target: any bytes as an archive, opened and every entry extracted
// into a file in a temporary directory, as the updater will. Whatever the
// input, the reader must end in a value or a failure text: no crash, no
// sanitizer report, no hang, no unbounded memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "zip/zip_archive.hpp"

namespace {

// Declared sizes may honestly reach gigabytes; past this much output one input
// has shown what it can, and the fuzzer moves on.
constexpr std::uint64_t output_cap = 64ull << 20;

const std::filesystem::path& work_dir() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("orlix-zip-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto archive_path = work_dir() / "input.zip";
    {
        std::ofstream file(archive_path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto archive = orlix::zip::ZipArchive::open(archive_path);
    if (!archive) return 0;

    std::uint64_t written = 0;
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        if (!archive->check_readable(i)) continue;
        std::ofstream out(work_dir() / "entry.bin", std::ios::binary | std::ios::trunc);
        auto read = archive->read_entry(i, [&](std::span<const std::uint8_t> piece) -> orlix::Status {
            if (piece.size() > 8192) __builtin_trap();  // the sink's promise to the extractor
            written += piece.size();
            if (written > output_cap) return orlix::fail("output cap");
            out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
            return {};
        });
        if (!read && read.error().empty()) __builtin_trap();  // every failure carries a text
        if (written > output_cap) break;
    }
    return 0;
}
