#pragma once
// Installing one downloaded archive: extract, clean up against manifest.txt,
// record the version, delete the archive.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "commands/command_context.hpp"
#include "base/result.hpp"

namespace orlix::updater {

// manifest.txt is read whole only up to this size; a game's file list is far
// smaller, and a larger file is refused rather than held in memory.
inline constexpr std::size_t manifest_size_limit = 64u << 20;
inline constexpr const char* manifest_too_large_text = "The game's file list manifest.txt is larger than 64 MiB.";

struct InstallPaths {
    std::filesystem::path archive_file;  // the staged "<version>.zip"
    std::filesystem::path install_dir;
    std::filesystem::path staging_dir;  // ".patch_tmp" directly in install_dir
};

// Extraction runs on the pool for blocking work while this waits. version.txt
// changes only after extraction and clean-up have both succeeded, so it always
// names the last archive installed completely. Fails with the extraction's,
// the manifest's ("stream did not contain valid UTF-8", manifest_too_large_text)
// or the clean-up's text, or the operating system's text for the directory and
// version.txt.
Status install_archive(const InstallPaths& paths, std::string_view version, const CommandContext& context);

// What follows the files of a version once they are in place, whichever
// archive brought them: the clean-up against manifest.txt, then version.txt.
// Fails with the manifest's, the clean-up's or the system's text.
Status complete_install(const std::filesystem::path& install_dir, const std::filesystem::path& staging_dir,
                        std::string_view version);

}  // namespace orlix::updater
