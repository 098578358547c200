// Extracts an archive with our ZIP reader the way the launcher's extraction
// does: each directory entry created, each file entry's parent created, the
// file created or truncated and filled with the reader's 8 KiB pieces, one
// write each, nothing else applied. Entries with unsafe names are skipped so
// the tool can be pointed at any archive.
//
// Usage: zip_extract_bench ARCHIVE TARGET_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "zip/zip_archive.hpp"

namespace {

namespace fs = std::filesystem;

bool is_unsafe(const std::string& name) {
    return name.find("..") != std::string::npos || name.empty() || name[0] == '/' || name[0] == '\\' ||
           (name.size() > 1 && name[1] == ':');
}

orlix::Status extract_file(orlix::zip::ZipArchive& archive, std::size_t index, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return orlix::fail(ec.message());
    auto file = std::make_unique<std::filebuf>();
    file->pubsetbuf(nullptr, 0);  // every piece goes to the system as it comes
    if (!file->open(target, std::ios::out | std::ios::binary | std::ios::trunc))
        return orlix::fail("cannot create " + target.string());
    return archive.read_entry(index, [&](std::span<const std::uint8_t> piece) -> orlix::Status {
        const auto size = static_cast<std::streamsize>(piece.size());
        if (file->sputn(reinterpret_cast<const char*>(piece.data()), size) != size)
            return orlix::fail("cannot write " + target.string());
        return {};
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zip_extract_bench ARCHIVE TARGET_DIR\n";
        return 2;
    }
    const fs::path target_dir = argv[2];
    auto archive = orlix::zip::ZipArchive::open(argv[1]);
    if (!archive) {
        std::cerr << archive.error() << "\n";
        return 1;
    }
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        const auto& entry = archive->entries()[i];
        if (auto readable = archive->check_readable(i); !readable) {
            std::cerr << entry.name << ": " << readable.error() << "\n";
            return 1;
        }
        if (is_unsafe(entry.name)) continue;
        const fs::path target = target_dir / entry.name;
        if (entry.is_directory) {
            fs::create_directories(target);
            continue;
        }
        if (auto done = extract_file(*archive, i, target); !done) {
            std::cerr << entry.name << ": " << done.error() << "\n";
            return 1;
        }
    }
    return 0;
}
