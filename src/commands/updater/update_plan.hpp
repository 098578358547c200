#pragma once
// Which archives a run fetches, in order. Pure logic: no network, no disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/updater/version_catalogue.hpp"

namespace orlix::updater {

enum class ArchiveKind { Base, Patch };

// What the catalogue says of a step's archive, where it says it.
struct ArchiveFacts {
    std::optional<std::uint64_t> size{};
    std::optional<std::string> sha256{};  // lower-case hex
    std::optional<std::uint64_t> growth{};  // bytes the step adds before its clean-up
};

struct PlanItem {
    std::string url;
    std::string version;  // what the directory holds once this archive is installed
    ArchiveFacts facts{};
};

// "<content store>/windows/<version>.<base|patch>.zip"; the version is used as
// the catalogue spells it, without escaping.
std::string archive_url(std::string_view content_url, std::string_view version, ArchiveKind kind);

// The base archive of currentBase when nothing is installed or the installed
// version sorts before it; otherwise one item per step of the update chain
// (kind "base" only for a type of exactly "base"), possibly none. An item's
// facts are its step's; the base archive's those of the first "base" entry
// of currentBase.
std::vector<PlanItem> plan_update(std::string_view installed_version, const VersionHistory& history,
                                  std::string_view content_url);

// The staged file is "<version>.zip" directly in the staging directory, so a
// version holding a separator, a drive colon or a NUL cannot name it.
bool version_can_name_file(std::string_view version);

std::string staged_file_name(std::string_view version);

}  // namespace orlix::updater
