/*
 * Turns a build folder into the list of files to publish, in two passes. The scan walks the tree
 * and gathers what is wrong with the build as refusals beside the files, so that one run reports
 * many problems; a directory that cannot be opened or listed ends it with a failure instead. The
 * hashing then reads the given files on several threads and returns path, size and SHA-256 in the
 * order given. A scan with refusals still succeeds, so the caller has to look at them.
 */
#include "tools/publish/trees/build_scan.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "platform/dir_handle.hpp"
#include "platform/files.hpp"
#include "tools/publish/rules/name_rule.hpp"

namespace orlix::publish {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view top_level_reserved[] = {"version.txt", "manifest.txt", ".patch_tmp"};

std::string in_quotes(std::string_view path) { return "\"" + std::string(path) + "\""; }

class Walk {
public:
    explicit Walk(BuildScan& scan) : m_scan(scan) {}

    // `prefix` is "" for the root and ends in "/" below it, so "bin/" and "a.dll" make
    // "bin/a.dll". Only a failure stops the walk; after a refusal it goes on with the next entry.
    Status directory(const platform::DirHandle& dir, const std::string& prefix) {
        auto entries = dir.list();
        if (!entries) return entries.failure();
        if (entries->empty() && !prefix.empty()) {
            refuse("The build holds the empty directory " + in_quotes(prefix.substr(0, prefix.size() - 1)) +
                   ", which an installation does not keep; remove it or put a file in it.");
        }
        for (const platform::DirEntry& entry : *entries) {
            const auto name = path_to_utf8(entry.name);
            if (!name) {
                refuse("A name in " + in_quotes(prefix.empty() ? "." : prefix) + " cannot be published: it is not UTF-8.");
                continue;
            }
            const std::string path = prefix + *name;
            // Tested only at the root, so "data/version.txt" passes. Skipping the entry also keeps
            // the walk out of a directory of that name.
            if (prefix.empty() && is_top_level_reserved(*name)) {
                refuse("The build holds " + in_quotes(path) + " at the top, which the tool or the launcher writes itself; remove it.");
                continue;
            }
            if (auto made = visit(dir, entry, path); !made) return made;
        }
        return Ok{};
    }

private:
    static bool is_top_level_reserved(std::string_view name) {
        return std::find(std::begin(top_level_reserved), std::end(top_level_reserved), name) != std::end(top_level_reserved);
    }

    Status visit(const platform::DirHandle& dir, const platform::DirEntry& entry, const std::string& path) {
        switch (entry.kind) {
        case platform::EntryKind::Link:
            refuse("The build holds the link " + in_quotes(path) + "; links are not published, put the file itself there.");
            return Ok{};
        case platform::EntryKind::Other:
            refuse("The build holds " + in_quotes(path) + ", which is neither a file nor a directory.");
            return Ok{};
        case platform::EntryKind::Directory: {
            // A directory with a refused name is still entered, so problems below it show up in
            // the same run.
            if (auto refused = name_refusal(path)) refuse(*refused);
            auto child = dir.open_subdirectory(entry.name);
            if (!child) return child.failure();
            if (!child->has_value()) {
                refuse("The build's directory " + in_quotes(path) + " changed while it was read.");
                return Ok{};
            }
            return directory(**child, path + "/");
        }
        case platform::EntryKind::File:
            file(dir.path() / entry.name, path);
            return Ok{};
        }
        return Ok{};
    }

    void file(const fs::path& source, const std::string& path) {
        if (auto refused = name_refusal(path)) {
            refuse(*refused);
            return;
        }
        // Opening and reading one byte is what tells a readable file here.
        if (auto readable = platform::read_file_up_to(source, 1); !readable) {
            refuse("The build's file " + in_quotes(path) + " cannot be read: " + readable.error());
            return;
        }
        // The error_code overload does not throw; the size is then recorded as 0. Hashing counts
        // the bytes it reads and does not use this value.
        std::error_code error;
        const auto size = fs::file_size(source, error);
        m_scan.files.push_back({path, source, error ? 0 : size});
    }

    void refuse(std::string text) { m_scan.refusals.push_back(std::move(text)); }

    BuildScan& m_scan;
};

}  // namespace

Result<BuildScan> scan_build(const fs::path& build_dir) {
    auto root = platform::DirHandle::open(build_dir);
    if (!root) return fail("The build folder cannot be opened: " + root.error());
    BuildScan scan;
    Walk walk(scan);
    if (auto walked = walk.directory(*root, ""); !walked) return walked.failure();
    // Makes the result independent of the order in which directories list their entries; hashing
    // keeps this order.
    std::sort(scan.files.begin(), scan.files.end(), [](const BuildFile& a, const BuildFile& b) { return a.path < b.path; });
    // Compares the whole relative path, so "bin/Orlix.exe" does not count.
    const bool has_game = std::any_of(scan.files.begin(), scan.files.end(), [](const BuildFile& f) { return f.path == "Orlix.exe"; });
    if (!has_game) scan.refusals.push_back("The build holds no file \"Orlix.exe\" at the top; the launcher counts a directory without it as not installed.");
    std::vector<std::string> paths;
    paths.reserve(scan.files.size());
    for (const BuildFile& file : scan.files) paths.push_back(file.path);
    for (std::string& clash : case_clashes(paths)) scan.refusals.push_back(std::move(clash));
    return scan;
}

// `progress` is called from several threads at once, so it must be thread-safe, and a smaller
// total can arrive after a larger one.
Result<FileList> hash_build_files(const std::vector<BuildFile>& files, unsigned threads,
                                  const std::function<void(std::uint64_t)>& progress) {
    // One slot per file, made up front: each index is handed out once, so workers write to
    // different elements without a lock.
    FileList list(files.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> done_bytes{0};
    std::mutex failure_mutex;
    std::optional<Failure> failure;

    const auto hash_one = [&](std::size_t index, std::vector<char>& buffer) -> Status {
        const BuildFile& file = files[index];
        std::ifstream in(file.source, std::ios::binary);
        if (!in) return fail("The build's file \"" + file.path + "\" cannot be read.");
        Sha256 hash;
        std::uint64_t size = 0;
        // The last read usually comes up short and sets the fail bit but still delivers bytes: 1.5
        // MiB is read as 1 MiB, then 0.5 MiB. A file of exactly 1 MiB takes a second read that
        // gets 0. The fail bit is therefore normal at the end, and only bad() marks an error.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got == 0) break;
            hash.update({reinterpret_cast<const std::uint8_t*>(buffer.data()), got});
            size += got;
            // fetch_add returns the value before the addition: with 100 bytes done and 20 read,
            // the total reported is 120.
            const std::uint64_t total = done_bytes.fetch_add(got) + got;
            if (progress) progress(total);
        }
        if (in.bad()) return fail("The build's file \"" + file.path + "\" cannot be read.");
        const auto digest = hash.finish();
        list[index] = FileRecord{file.path, size, to_hex(digest)};
        return Ok{};
    };
    const auto worker = [&] {
        std::vector<char> buffer(1u << 20);
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= files.size()) return;
            if (auto hashed = hash_one(index, buffer); !hashed) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = hashed.failure();
                // Later draws land past the end, so the other workers stop after the file they are
                // on. Only the first failure is kept.
                next = files.size();
                return;
            }
        }
    };
    // 8 threads for 3 files give 3 workers; 0 threads or no files give 1. The calling thread is
    // one of them, so the pool starts counting at 1.
    const unsigned count = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(files.size())));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < count; ++i) pool.emplace_back(worker);
    worker();
    // After the joins no worker runs, so `failure` and `list` can be read without the mutex.
    for (std::thread& thread : pool) thread.join();
    if (failure) return *failure;
    return list;
}

}  // namespace orlix::publish
