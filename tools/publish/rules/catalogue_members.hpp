#pragma once
// The members that let a launcher check what it fetches: per step the
// archive's `size` and `sha256` and the step's `growth`, and `fileLists`, the
// size and SHA-256 of each published side file. Launchers that do not know
// them ignore them. Pure logic: the facts are gathered from the store by the
// caller.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "commands/updater/catalogue_members.hpp"

namespace orlix::publish {

inline constexpr const char* size_member = updater::catalogue::size;
inline constexpr const char* sha256_member = updater::catalogue::sha256;
inline constexpr const char* growth_member = updater::catalogue::growth;
inline constexpr const char* file_lists_member = updater::catalogue::file_lists;
inline constexpr const char* delta_member = updater::catalogue::delta;
inline constexpr const char* delta_room_member = updater::catalogue::delta_room;

struct FileFacts {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const FileFacts&) const = default;
};

// A step as the catalogue names it: its version and the version it starts
// from ("" for none).
using StepKey = std::pair<std::string, std::string>;

// A patch step's delta archive: its size and SHA-256, and the room its road
// needs on disk.
struct DeltaFacts {
    FileFacts archive;
    std::uint64_t room = 0;
    bool operator==(const DeltaFacts&) const = default;
};

struct CatalogueFacts {
    std::map<std::string, FileFacts> archives;    // by store name, "windows/<version>.<kind>.zip"
    std::map<StepKey, std::uint64_t> growth;      // by step
    std::map<std::string, FileFacts> file_lists;  // by version
    std::map<StepKey, DeltaFacts> deltas;         // by patch step
};

// The document with the facts set: each step of `versions` whose archive or
// growth or delta archive the facts know gets its members after its own, and `fileLists`
// (after `versions`) gains every version the facts know. Members the facts
// do not mention stay as they are.
Json with_members(const Json& document, const CatalogueFacts& facts);

// The step's key and its archive's store name.
StepKey step_key(const Json& step);
std::string step_archive(const Json& step);

}  // namespace orlix::publish
