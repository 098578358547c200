#pragma once
// The previous version's files, which a patch's delta archive is made
// against: a folder the studio names (--previous-build), checked against the
// version's file list, or the version rebuilt from the store's own archives
// with the launcher's install code, as its players got it.

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "commands/command_context.hpp"
#include "tools/publish/rules/file_list.hpp"
#include "commands/updater/version_catalogue.hpp"

namespace orlix::publish {

// "The previous build <dir> is not version <v> as published: \"<path>\"
// <is missing|differs>." when the folder does not hold exactly the list's
// files (files the list does not name are refused too); the system's text
// when it cannot be read.
Status check_previous_build(const std::filesystem::path& dir, const std::string& version, const FileList& files,
                            unsigned threads);

struct RebuildInput {
    const updater::VersionHistory& history;  // the live catalogue, which offers `version`
    std::string version;
    const FileList& files;  // files/<version>.txt: what the rebuilt tree must hold
    // The local file of each archive the catalogue names (downloaded first
    // from a remote store).
    std::function<Result<std::filesystem::path>(const std::string& url)> archive_file;
    std::filesystem::path tree;  // made anew
    unsigned threads = 0;
};

// Installs the version's steps into `tree` and checks the result against its
// file list. Fails with "The store cannot rebuild version <v>: <why>.".
Status rebuild_previous_version(const RebuildInput& input, const CommandContext& context);

}  // namespace orlix::publish
