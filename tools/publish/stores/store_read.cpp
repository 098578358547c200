/*
 * Reads a store's catalogue and side files into parsed form, and answers questions about the
 * archives in it. A file that is missing is a normal result here, an empty optional, while one
 * that cannot be read or parsed is a failure. The list of archive names is worked out from the
 * catalogue alone, without asking the store whether those archives exist.
 */
#include "tools/publish/stores/store_read.hpp"

#include <algorithm>

#include "commands/updater/catalogue_members.hpp"
#include "commands/updater/update_plan.hpp"
#include "tools/publish/rules/catalogue_views.hpp"

namespace orlix::publish {

Result<StoredCatalogue> read_catalogue(const StoreReader& store) {
    StoredCatalogue catalogue;
    auto text = store.read_small(catalogue_name);
    if (!text) return fail("The store's catalogue cannot be read: " + text.error());
    catalogue.text = std::move(*text);
    // No catalogue is a success with `history` and `withdrawn` left at their defaults, so callers
    // must test `text` before using either.
    if (!catalogue.text) return catalogue;
    auto history = updater::parse_version_history(*catalogue.text);
    if (!history) {
        return fail("The catalogue of " + store.describe() + " is not one the launcher reads (" + history.error() +
                    "); fix it first.");
    }
    catalogue.history = std::move(*history);
    catalogue.withdrawn = withdrawn_steps(*catalogue.text);
    return catalogue;
}

Result<std::optional<FileList>> read_file_list(const StoreReader& store, std::string_view version) {
    const std::string name = file_list_name(version);
    auto text = store.read_small(name);
    if (!text) return fail("The store's " + name + " cannot be read: " + text.error());
    if (!*text) return std::optional<FileList>();
    auto list = parse_file_list(**text, name);
    if (!list) return list.failure();
    return std::optional<FileList>(std::move(*list));
}

// With current base 3 and the steps 1 (base), 2 (patch with a delta) and 3 (base), the order is
// base 3, base 1, patch 2, delta 2; the second base 3 is dropped. Withdrawn steps come last.
std::vector<std::string> archives_named(const StoredCatalogue& catalogue) {
    std::vector<std::string> names;
    const auto add = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (!catalogue.text) return names;
    // An empty address leaves the URL starting with its "/"; substr(1) drops that to give a name
    // relative to the store root.
    add(updater::archive_url("", catalogue.history.current_base, updater::ArchiveKind::Base).substr(1));
    for (const auto* steps : {&catalogue.history.versions, &catalogue.withdrawn}) {
        for (const auto& entry : *steps) {
            const auto kind = entry.type == updater::catalogue::base_type ? updater::ArchiveKind::Base : updater::ArchiveKind::Patch;
            add(updater::archive_url("", entry.version, kind).substr(1));
            if (entry.delta) add(updater::delta_archive_url("", entry.version).substr(1));
        }
    }
    return names;
}

Result<bool> same_stored_file(const WritableStore& store, std::string_view a, std::string_view b) {
    auto size_a = store.size_of(a);
    if (!size_a) return size_a.failure();
    auto size_b = store.size_of(b);
    if (!size_b) return size_b.failure();
    // Two missing files do not count as the same. Comparing sizes first also spares asking for
    // local copies of files that cannot match.
    if (!*size_a || !*size_b || **size_a != **size_b) return false;
    auto path_a = store.local_archive(a);
    if (!path_a) return path_a.failure();
    auto path_b = store.local_archive(b);
    if (!path_b) return path_b.failure();
    return same_local_bytes(*path_a, *path_b);
}

}  // namespace orlix::publish
