#pragma once
// resign [--channel NAME] --expires-in DAYS: the same catalogue at the next
// revision with a new expiry, signed, for a daily job that keeps a store's
// catalogue from expiring while nothing is published.

#include "tools/publish/commands/report.hpp"
#include "tools/publish/signing/signing_setup.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

// Under the store's lock. Fails when the store has no catalogue; refused
// (exit 3) when a signed store would go unsigned.
Exit run_resign(const WritableStore& store, Reporter& reporter, const CatalogueSigning& signing);

}  // namespace orlix::publish
