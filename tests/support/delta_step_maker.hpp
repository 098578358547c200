#pragma once
// Delta archives made at test time: the index first, then one entry per file,
// a delta made by the codec from the bytes before or the file whole, through
// make_zip.py (so the tests can spoil entries as it allows).

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "delta/delta_index.hpp"

namespace orlix::test {

delta::FileDigest digest_of(const std::string& bytes);
// The codec's delta that turns `basis` into `result`.
std::string delta_between(const std::string& basis, const std::string& result);

class DeltaStepMaker {
public:
    // `parts` is a scratch directory for the entries' bytes.
    DeltaStepMaker(std::filesystem::path parts, std::string from, std::string to);

    void delta(const std::string& path, const std::string& basis, const std::string& result);
    void whole(const std::string& path, const std::string& result);

    void write(const std::filesystem::path& archive) const;
    std::string bytes() const;  // the archive, for a test server

    delta::DeltaIndex index;
    nlohmann::json extra = nlohmann::json::object();  // make_zip.py fields for the next entry (corrupt, ...)

private:
    void add_entry(const std::string& entry, const std::string& bytes);
    nlohmann::json entries() const;

    std::filesystem::path m_parts;
    std::vector<nlohmann::json> m_entries;
};

}  // namespace orlix::test
