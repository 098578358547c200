#pragma once

#include <string>

#include "tools/publish/commands/report.hpp"
#include "tools/publish/signing/signing_setup.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// withdraw V: the latest version leaves the catalogue, which goes back to the
// version V was pushed over; who is then left behind is reported.
Exit run_withdraw(const std::string& version, const WritableStore& store, Reporter& reporter,
                  const CatalogueSigning& signing = {});

}  // namespace orlix::publish
