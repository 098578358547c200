#pragma once
// Reading what a store offers, for the commands beyond plan and push: its
// catalogue with the withdrawn steps it records, side files, and whether two
// of its files hold the same bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "commands/updater/version_catalogue.hpp"
#include "tools/publish/rules/file_list.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

struct StoredCatalogue {
    std::optional<std::string> text;  // none: the store (or channel) has no catalogue
    updater::VersionHistory history;
    std::vector<updater::VersionEntry> withdrawn;
};

// Fails with "The store's catalogue cannot be read: …" or "… is not one the
// launcher reads (…); fix it first."
Result<StoredCatalogue> read_catalogue(const StoreReader& store);

// The side file of `version`, or none. Fails when it cannot be read or is damaged.
Result<std::optional<FileList>> read_file_list(const StoreReader& store, std::string_view version);

// Every archive a catalogue's steps name (their delta archives and withdrawn
// steps' included) and the
// base of currentBase, without repeats, in catalogue order.
std::vector<std::string> archives_named(const StoredCatalogue& catalogue);

// True when the store's files `a` and `b` hold the same bytes.
Result<bool> same_stored_file(const WritableStore& store, std::string_view a, std::string_view b);

}  // namespace orlix::publish
