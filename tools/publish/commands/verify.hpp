#pragma once
// verify: an installation against the file list of the version its
// version.txt names, read from a directory store or the store's https://
// address. Missing and changed files fail; unlisted ones (saves, logs) are
// listed and do not; version.txt, manifest.txt and .patch_tmp are left out.
// First the store's catalogue is checked as a launcher would (its signature
// under `public_key` when there is one, its expiry), and the file list must
// be the one the catalogue's fileLists names.

#include <filesystem>
#include <optional>
#include <string>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

Exit run_verify(const StoreReader& store, const std::filesystem::path& install_dir, Reporter& reporter, unsigned threads,
                const std::optional<std::string>& public_key = std::nullopt);

}  // namespace orlix::publish
