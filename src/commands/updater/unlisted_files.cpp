#include "commands/updater/unlisted_files.hpp"

#include <system_error>

#include "base/os_error.hpp"
#include "platform/files.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

bool is_kept_file(const fs::path& path, const CleanupScope& scope) {
    return path == scope.version_file || path == scope.manifest_file || scope.keep.contains(path);
}

}  // namespace

Status remove_unlisted_files(const fs::path& dir, const CleanupScope& scope) {
    std::error_code error;
    fs::directory_iterator listing(dir, error);
    if (error) return fail(os_error_text(error));

    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) break;  // an entry the listing cannot report is passed over
        const fs::path path = listing->path();
        if (path == scope.staging_dir) continue;
        if (platform::is_link_or_junction(path)) continue;

        std::error_code kind_error;
        if (listing->is_directory(kind_error)) {
            if (auto nested = remove_unlisted_files(path, scope); !nested) return nested;
            std::error_code ignored;
            fs::remove(path, ignored);  // succeeds only when it is empty by now
            continue;
        }
        if (is_kept_file(path, scope)) continue;
        std::error_code removal;
        if (!fs::remove(path, removal) && removal) return fail(os_error_text(removal));
    }
    return Ok{};
}

}  // namespace orlix::updater
