#pragma once
// What plan and push share: the request, reading the store and the build and
// deciding, packing the archive, and the lines that report the archive and
// each player's way to it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/rules/push_plan.hpp"
#include "tools/publish/signing/signing_setup.hpp"
#include "tools/publish/stores/store.hpp"
#include "tools/publish/trees/build_scan.hpp"
#include "tools/publish/zip/archive_files.hpp"

namespace orlix::publish {

struct PublishRequest {
    std::string version;
    std::filesystem::path build;
    BaseRequest base = BaseRequest::No;
    unsigned threads = 0;  // 0: one per core
    CatalogueSigning signing{};  // how the new catalogue is signed
    // The previous version's files, which a patch's delta archive is made
    // against; empty: rebuilt from the store.
    std::filesystem::path previous_build{};
};

// Tests only: a fault planted in the archive or the delta archive, and a push that ends after one
// of its publishing steps as if the process had stopped there.
enum class PublishStep { Archive, FileList, Catalogue };
struct PushSeams {
    std::function<void(std::vector<zip::ArchiveSource>&)> alter_sources;
    std::function<bool(PublishStep done)> stop_after;
    // Called with the delta archive once it is made, before the proof.
    std::function<void(const std::filesystem::path& delta_archive)> alter_delta;
};

// The store and the build as read, and what the push decided.
struct Prepared {
    PublishedState state;
    BuildScan scan;
    FileList files;
    PushPlan plan;
};

// `requested`, or one thread per core for 0.
unsigned thread_count(unsigned requested);

// Reads the store and the build and decides; an Exit when it ends there (a
// failure, a refusal, or an identical republish).
std::variant<Prepared, Exit> prepare(const PublishRequest& request, const WritableStore& store, Reporter& reporter);

// Packs the plan's files and the manifest into `out`; fails when a build file
// changed since it was hashed.
Result<std::vector<zip::ArchivedEntry>> pack(const Prepared& prepared, const std::filesystem::path& out, unsigned threads,
                                             Reporter& reporter, const PushSeams& seams);

void report_archive(Reporter& reporter, const PushPlan& plan, std::uint64_t bytes, std::size_t entries);

// One "path" line per version a player may hold (and a "stranded" line for
// each left behind), with the bytes each fetches.
// Beside a step's patch archive, the bytes of its delta archive where
// `offered` (else the plan's catalogue) names one.
void report_paths(Reporter& reporter, const WritableStore& store, const PublishedState& state, const PushPlan& plan,
                  std::uint64_t new_archive_bytes, const updater::VersionHistory* offered = nullptr);

// 0 when the file cannot be sized.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

}  // namespace orlix::publish
