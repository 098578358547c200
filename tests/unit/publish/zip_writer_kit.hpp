#pragma once
// A build folder in miniature for the ZIP writer's tests, with every shape the
// writer treats apart: empty, one block, exact blocks, many blocks,
// incompressible (stored), a directory, bytes held in memory, UTF-8 names, and
// names whose byte order differs from a case-blind one.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"
#include "tools/publish/zip/archive_files.hpp"
#include "unit/zip/zip_test_kit.hpp"

namespace orlix::test {

inline constexpr std::size_t writer_block = 128 * 1024;

class GameFolder {
public:
    GameFolder() {
        using zip::test::noise;
        using zip::test::text;
        add("Orlix.exe", text(50'000, 1));
        add("data/empty.txt", "");
        add("data/one-block.bin", text(writer_block, 2));
        add("data/two-blocks.bin", text(2 * writer_block, 3));
        add("data/multi.bin", text(9 * writer_block + 17, 4));
        add("data/noise.bin", noise(3 * writer_block + 5, 5));  // stored; streamed when few blocks fit
        add("data/small-noise.bin", noise(100, 6));             // stored
        add("data/caf\xC3\xA9 \xE2\x82\xAC.txt", text(999, 7));
        add("data/Z-upper.txt", text(10, 8));  // 'Z' sorts before 'c' in bytes
    }

    // Given unsorted on purpose: the writer sorts.
    std::vector<zip::ArchiveSource> sources() const {
        std::vector<zip::ArchiveSource> list;
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) list.push_back({it->first, path_of(it->first)});
        list.push_back({"data/", std::string()});
        list.push_back({"manifest.txt", std::string(manifest)});
        return list;
    }

    // Every entry's content by name, in byte order of the names.
    std::map<std::string, std::string> expected() const {
        auto all = m_files;
        all["data/"] = "";
        all["manifest.txt"] = manifest;
        return all;
    }

    std::filesystem::path path_of(const std::string& name) const {
        return m_dir.path() / path_from_utf8(name);
    }

private:
    static constexpr const char* manifest = "Orlix.exe\ndata/empty.txt\n";

    void add(const std::string& name, std::string data) {
        write_file(path_of(name), data);
        m_files[name] = std::move(data);
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_files;
};

}  // namespace orlix::test
