#pragma once
// The plan and push commands from start to end: read the store, scan and hash
// the build, decide, pack, prove, publish.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_context.hpp"
#include "tools/publish/plan.hpp"
#include "tools/publish/report.hpp"
#include "tools/publish/store.hpp"
#include "zip/zip_writer.hpp"

namespace orlix::publish {

struct PublishRequest {
    std::string version;
    std::filesystem::path build;
    BaseRequest base = BaseRequest::No;
    unsigned threads = 0;  // 0: one per core
};

// Tests only: a fault planted in the archive, and a push that ends after one
// of its publishing steps as if the process had stopped there.
enum class PublishStep { Archive, FileList, Catalogue };
struct PushSeams {
    std::function<void(std::vector<zip::ArchiveSource>&)> alter_sources;
    std::function<bool(PublishStep done)> stop_after;
};

// Writes nothing to the store: the archive is packed into the system's
// temporary directory to learn its size, then deleted.
Exit run_plan(const PublishRequest& request, const WritableStore& store, Reporter& reporter);

// Under the store's lock. The proof's installs run with `context` (its event
// sink draws their progress).
Exit run_push(const PublishRequest& request, const WritableStore& store, Reporter& reporter,
              const CommandContext& context, const PushSeams& seams = {});

}  // namespace orlix::publish
