/*
 * Walks two file lists side by side and adds up the room the newer one needs beyond the older.
 */
#include "tools/publish/rules/step_growth.hpp"

namespace orlix::publish {
namespace {

std::uint64_t grown(std::uint64_t before, std::uint64_t after) { return after > before ? after - before : 0; }

}  // namespace

std::uint64_t step_growth(const FileList* before, const FileList& after) {
    const FileList none;
    const FileList& old_files = before ? *before : none;
    const std::uint64_t old_manifest = before ? manifest_text(old_files).size() : 0;
    std::uint64_t growth = grown(old_manifest, manifest_text(after).size());
    // One forward pass finds matches only while both lists are sorted by path. A file going from
    // 10 to 15 bytes adds 5, one going from 15 to 10 adds 0.
    auto old_it = old_files.begin();
    for (const FileRecord& record : after) {
        while (old_it != old_files.end() && old_it->path < record.path) ++old_it;
        const bool kept = old_it != old_files.end() && old_it->path == record.path;
        growth += grown(kept ? old_it->size : 0, record.size);
    }
    return growth;
}

}  // namespace orlix::publish
