#pragma once
// The newest catalogue this launcher accepted from each content store, kept in
// a folder of its own below the launcher's data folder, so that a store (or an
// edge in front of it) cannot hand an older signed catalogue back later, nor
// the same revision with other bytes.
//
// One small file per store URL, replaced atomically; raising it is a
// compare-and-max under a lock, because a check_version and a download_update
// may fetch at the same time (in one launcher or two).

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "commands/updater/content_trust.hpp"

namespace orlix::updater {

class CatalogueRecord {
public:
    // `dir` empty: the system gave no data folder, and nothing is kept.
    CatalogueRecord(std::filesystem::path dir, std::string store_url);

    // What was accepted from this store so far; none when nothing was, or the
    // record cannot be read.
    std::optional<SeenCatalogue> read() const;

    // Accepts `offered` unless older_than_seen refuses it (its text is the
    // failure), and raises the record to it when it is newer. When the record
    // cannot be written (no data folder, a folder that cannot be made, a lock
    // that cannot be had, a full disk) the comparison still holds against
    // whatever record can be read, and the catalogue is accepted without
    // being recorded.
    Status admit(const SeenCatalogue& offered) const;

private:
    std::filesystem::path file_path() const;

    std::filesystem::path m_dir;
    std::string m_store_url;
};

}  // namespace orlix::updater
