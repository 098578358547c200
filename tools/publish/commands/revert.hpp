#pragma once

#include <string>

#include "commands/command_context.hpp"
#include "tools/publish/commands/report.hpp"
#include "tools/publish/signing/signing_setup.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// revert --to V --as W: V's tree is rebuilt by installing it from the store
// with the launcher's own code and checked against V's file list, then pushed
// as W.
struct RevertRequest {
    std::string to;
    std::string as;
    unsigned threads = 0;
    CatalogueSigning signing{};  // how the new catalogue is signed
};
Exit run_revert(const RevertRequest& request, const WritableStore& store, Reporter& reporter,
                const CommandContext& context);

}  // namespace orlix::publish
