#pragma once
// upload: any files into a store in the push's order and with its checks,
// under the store's lock: each FILE created only where there is none (the
// same bytes already there count as published, other bytes are refused and
// stop the run), each checked once in place, and the last file written only
// after all of them, and only over the revision the run read at its start.
// The release tool publishes the launcher's packages and update.json so.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

struct UploadRequest {
    std::vector<std::filesystem::path> files;
    std::filesystem::path last;
    std::string prefix;  // before each FILE's name ("" or ending in "/"); the last file sits at the root
};

Exit run_upload(const UploadRequest& request, const WritableStore& store, Reporter& reporter);

}  // namespace orlix::publish
