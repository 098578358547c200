#include "commands/updater/archive_extraction.hpp"

#include "base/utf8_path.hpp"
#include "commands/updater/extraction_target.hpp"
#include "commands/updater/update_progress.hpp"
#include "platform/directories.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t megabyte = 1 << 20;

bool has_drive_prefix(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const char letter = name[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Lexically, with ".." already refused: the joined path stays below the
// directory exactly when the name has no root of its own.
bool stays_below_directory(std::string_view name) {
    const fs::path relative = utf8_path(name);
    return !relative.has_root_name() && !relative.has_root_directory();
}

bool writes_data(const zip::EntryInfo& entry) { return !entry.is_directory && !is_unsafe_entry_name(entry.name); }

// The installation directory is the player's choice: links on the way to it
// are followed, and it is made with its parents when missing.
Result<platform::DirHandle> open_install_dir(const fs::path& install_dir) {
    auto opened = platform::DirHandle::open(install_dir);
    if (opened) return opened;
    if (auto made = platform::create_directories(install_dir); !made) return made.failure();
    return platform::DirHandle::open(install_dir);
}

// A query that fails says nothing about the room: the writes will tell.
Status check_room(const fs::path& install_dir, std::uint64_t needed, const platform::DiskSpace& disk_space) {
    if (needed == 0) return Ok{};
    auto available = disk_space.available_bytes(install_dir);
    if (!available || *available >= needed) return Ok{};
    return fail(not_enough_space_text(needed, *available));
}

Status write_file_entry(zip::ZipArchive& archive, std::size_t index, ExtractionTarget& target, const fs::path& name) {
    auto file = target.create_file(name);
    if (!file) return file.failure();
    auto read = archive.read_entry(index, [&file](std::span<const std::uint8_t> data) { return file->write(data); });
    if (!read) return read;
    return file->close();
}

}  // namespace

bool is_unsafe_entry_name(std::string_view name) {
    if (name.find("..") != std::string_view::npos) return true;
    if (name.find('\0') != std::string_view::npos) return true;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
    if (has_drive_prefix(name)) return true;
    return !stays_below_directory(name);
}

std::uint64_t declared_output_size(std::span<const zip::EntryInfo> entries) {
    std::uint64_t total = 0;
    for (const zip::EntryInfo& entry : entries) {
        if (!writes_data(entry)) continue;
        if (entry.uncompressed_size > UINT64_MAX - total) return UINT64_MAX;
        total += entry.uncompressed_size;
    }
    return total;
}

std::string not_enough_space_text(std::uint64_t needed, std::uint64_t available) {
    const std::uint64_t needed_mb = needed / megabyte + (needed % megabyte != 0 ? 1 : 0);
    return "Not enough free disk space to install the update: " + std::to_string(needed_mb) + " MB needed, " +
           std::to_string(available / megabyte) + " MB free.";
}

Status extract_archive(const fs::path& archive_file, const fs::path& install_dir, EventSink& events,
                       const platform::DiskSpace& disk_space) {
    auto opened = zip::ZipArchive::open(archive_file);
    if (!opened) return opened.failure();
    zip::ZipArchive& archive = opened.value();
    const auto& entries = archive.entries();
    if (entries.empty()) return Ok{};

    auto root = open_install_dir(install_dir);
    if (!root) return root.failure();
    if (auto room = check_room(install_dir, declared_output_size(entries), disk_space); !room) return room;
    ExtractionTarget target(std::move(*root));

    const std::uint64_t count = entries.size();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (auto readable = archive.check_readable(index); !readable) return readable;
        const zip::EntryInfo& entry = entries[index];
        if (is_unsafe_entry_name(entry.name)) continue;

        const fs::path name = utf8_path(entry.name);
        auto written = entry.is_directory ? target.make_directory(name) : write_file_entry(archive, index, target, name);
        if (!written) return written;
        emit_progress(events, extracting_progress(index + 1, count));
    }
    return Ok{};
}

}  // namespace orlix::updater
