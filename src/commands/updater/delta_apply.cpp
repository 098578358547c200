#include "commands/updater/delta_apply.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <unordered_map>

#include "base/sha256.hpp"
#include "base/utf8_path.hpp"
#include "commands/updater/archive_extraction.hpp"
#include "commands/updater/background_hash.hpp"
#include "commands/updater/delta_making.hpp"
#include "commands/updater/installed_version.hpp"
#include "commands/updater/update_progress.hpp"
#include "delta/delta_index.hpp"
#include "delta/delta_patch.hpp"
#include "platform/dir_handle.hpp"
#include "platform/files.hpp"
#include "platform/path_kind.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

// An index lists a game's files, as manifest.txt does: the same bound.
constexpr std::uint64_t index_size_limit = 64u << 20;

// A file's SHA-256 runs at the pace of one core (about 2 GB/s, slower than
// the rest of making it), so one file after another would cost the sum of
// their hashes. Two makers, the largest file first, bring that down to about
// the largest file's hash.
constexpr std::size_t maker_count = 2;

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

// Paths of the installation directory that no archive writes: the staging
// directory and the version record.
bool is_reserved_path(std::string_view path) {
    const auto steps = platform::path_steps(path_from_utf8(path));
    if (steps.empty()) return true;
    if (steps.front() == fs::path(staging_directory_name)) return true;
    return steps.size() == 1 && steps.front() == fs::path(version_file_name);
}

Result<std::string> read_index(zip::ZipArchive& archive) {
    const auto& entries = archive.entries();
    if (entries.empty() || entries.front().name != delta::index_entry_name || entries.front().is_directory) {
        return fail(delta_without_index_text);
    }
    if (entries.front().uncompressed_size > index_size_limit) return fail(delta_entry_mismatch_text(delta::index_entry_name));
    std::string text;
    auto read = archive.read_entry(0, [&text](std::span<const std::uint8_t> bytes) {
        text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return Status();
    });
    if (!read) return read.failure();
    return text;
}

Status check_index(const delta::DeltaIndex& index, const DeltaStep& step) {
    if (index.from != step.from_version || index.to != step.to_version) {
        return fail(delta_other_step_text(step.from_version, step.to_version));
    }
    for (const delta::IndexedFile& file : index.files) {
        if (is_unsafe_entry_name(file.path) || is_reserved_path(file.path)) return fail(delta_unsafe_path_text(file.path));
    }
    return Ok{};
}

// Which file each entry after the index makes; every file's entry must be
// there exactly once, and no other entry.
Result<std::vector<const delta::IndexedFile*>> match_entries(const delta::DeltaIndex& index,
                                                            const std::vector<zip::EntryInfo>& entries) {
    std::unordered_map<std::string_view, const delta::IndexedFile*> by_entry;
    for (const delta::IndexedFile& file : index.files) by_entry.emplace(file.entry, &file);
    std::vector<const delta::IndexedFile*> makes(entries.size(), nullptr);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const auto found = by_entry.find(entries[i].name);
        if (found == by_entry.end() || entries[i].is_directory) return fail(delta_entry_mismatch_text(entries[i].name));
        makes[i] = found->second;
        by_entry.erase(found);
    }
    if (!by_entry.empty()) return fail(delta_entry_mismatch_text(by_entry.begin()->first));
    return makes;
}

std::uint64_t results_size(const delta::DeltaIndex& index) {
    std::uint64_t total = 0;
    for (const delta::IndexedFile& file : index.files) {
        if (file.result.size > UINT64_MAX - total) return UINT64_MAX;
        total += file.result.size;
    }
    return total;
}

Status check_room(const fs::path& install_dir, std::uint64_t needed, const platform::DiskSpace& disk_space) {
    if (needed == 0) return Ok{};
    auto available = disk_space.available_bytes(install_dir);
    if (!available || *available >= needed) return Ok{};
    return fail(not_enough_space_text(needed, *available));
}

// The installed file at `path`, reached below the installation directory
// without following a link. A missing or linked one is no basis.
Result<platform::InputFile> open_basis(const platform::DirHandle& root, const delta::IndexedFile& file) {
    const auto steps = platform::path_steps(path_from_utf8(file.path));
    std::optional<platform::DirHandle> walked;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const platform::DirHandle& at = walked ? *walked : root;
        auto next = at.open_subdirectory(steps[i]);
        if (!next || !next->has_value()) return fail(delta_basis_mismatch_text(file.path));
        walked = std::move(**next);
    }
    const platform::DirHandle& parent = walked ? *walked : root;
    auto opened = parent.open_file(steps.back());
    if (!opened) return opened.failure();
    if (opened->size() != file.basis->size) return fail(delta_basis_mismatch_text(file.path));
    return opened;
}

// The file being made: written, counted and hashed as it comes (the hashing
// beside the writing, on a thread of its own), and refused once it grows past
// the size the index gives it. Given up once another maker has failed.
class CheckedOutput {
public:
    CheckedOutput(platform::OutputFile file, const delta::IndexedFile& made, const DeltaMaking& making)
        : m_file(std::move(file)), m_made(made), m_making(making) {}

    Status write(std::span<const std::uint8_t> bytes) {
        // Never the run's text: the failure that stopped the making is kept.
        if (m_making.failed()) return fail("given up");
        if (bytes.size() > m_made.result.size - m_written) return fail(delta_result_mismatch_text(m_made.path));
        m_written += bytes.size();
        m_hash.update(bytes);
        return m_file.write(bytes);
    }

    Status close() {
        if (auto closed = m_file.close(); !closed) return closed;
        if (m_written != m_made.result.size || to_hex(m_hash.finish()) != m_made.result.sha256) {
            return fail(delta_result_mismatch_text(m_made.path));
        }
        return Ok{};
    }

private:
    platform::OutputFile m_file;
    const delta::IndexedFile& m_made;
    const DeltaMaking& m_making;
    BackgroundHash m_hash;
    std::uint64_t m_written = 0;
};

Status make_from_delta(zip::ZipArchive& archive, std::size_t entry, const platform::DirHandle& root,
                       const delta::IndexedFile& file, CheckedOutput& output) {
    auto basis_file = open_basis(root, file);
    if (!basis_file) return basis_file.failure();
    const delta::Basis basis{basis_file->size(), [&basis_file](std::uint64_t offset, std::span<std::uint8_t> into) {
                                 return basis_file->read_at(offset, into);
                             }};
    auto patch = delta::DeltaPatch::start(basis, [&output](std::span<const std::uint8_t> bytes) {
        return output.write(bytes);
    });
    if (!patch) return patch.failure();
    auto read = archive.read_entry(entry, [&patch](std::span<const std::uint8_t> bytes) { return patch->feed(bytes); });
    if (!read) return read;
    return patch->finish();
}

// A directory where the file goes would be moved aside with all it holds:
// such a step is left to the patch archive, which fails there as it would.
bool has_directory_in_place(const fs::path& install_dir, const delta::IndexedFile& file) {
    return platform::path_kind(install_dir / path_from_utf8(file.path), platform::FollowLinks::No) ==
           platform::PathKind::Directory;
}

// What one maker works with: its own reader of the archive and its own
// handles, none of them shared with another thread.
struct Workbench {
    zip::ZipArchive archive;
    platform::DirHandle root;
    platform::DirHandle made_in;
};

// Entry i (after the index) is made as "<i - 1>" in the work directory.
std::string staged_name_of(std::size_t entry) { return std::to_string(entry - 1); }

Status make_file(Workbench& bench, std::size_t entry, const delta::IndexedFile& file, const DeltaMaking& making) {
    if (has_directory_in_place(bench.root.path(), file)) return fail(delta_unsafe_path_text(file.path));
    auto created = bench.made_in.create_file(staged_name_of(entry));
    if (!created) return created.failure();
    created->reserve(file.result.size);
    CheckedOutput output(std::move(*created), file, making);
    Status made = file.kind == delta::FileKind::Delta
                      ? make_from_delta(bench.archive, entry, bench.root, file, output)
                      : bench.archive.read_entry(entry, [&output](std::span<const std::uint8_t> bytes) {
                            return output.write(bytes);
                        });
    if (!made) return made;
    return output.close();
}

Result<zip::ZipArchive> open_archive(const fs::path& file) {
    auto stream = platform::open_input_stream(file);
    if (!stream) return stream.failure();
    return zip::ZipArchive::open(std::move(*stream));
}

fs::path made_in_of(const DeltaStep& step) {
    return step.staging_dir.filename() / delta_work_directory_name(step.to_version) / delta_new_folder;
}

// Another maker's workbench, once the first has made the work directory.
Result<Workbench> open_workbench(const DeltaStep& step) {
    auto archive = open_archive(step.archive_file);
    if (!archive) return archive.failure();
    auto root = platform::DirHandle::open(step.install_dir);
    if (!root) return root.failure();
    auto made = root->make_directories(made_in_of(step));
    if (!made) return made.failure();
    return Workbench{std::move(*archive), std::move(*root), std::move(*made)};
}

void make_files(Workbench& bench, const std::vector<const delta::IndexedFile*>& makes, DeltaMaking& making) {
    while (const auto entry = making.take()) {
        if (auto made = make_file(bench, *entry, *makes[*entry], making); !made) return making.fail(made.failure());
        making.made();
    }
}

// One maker's work, whatever it throws ending the making with a failure.
template <class Work>
void guarded(DeltaMaking& making, const Work& work) {
    try {
        work();
    } catch (const std::exception& error) {
        making.fail(fail(std::string("extraction task failed: ") + error.what()));
    } catch (...) {
        making.fail(fail("extraction task failed"));
    }
}

// Makes every entry after the index, `maker_count` of them at a time; the
// first maker works on this thread with `first`.
Status make_entries(Workbench first, const DeltaStep& step, const std::vector<const delta::IndexedFile*>& makes,
                    EventSink& events) {
    std::vector<std::uint64_t> sizes(makes.size(), 0);
    for (std::size_t i = 1; i < makes.size(); ++i) sizes[i] = makes[i]->result.size;
    DeltaMaking making(sizes, events);
    {
        std::vector<std::jthread> others;
        for (std::size_t i = 1; i < std::min(maker_count, makes.size() - 1); ++i) {
            others.emplace_back([&] {
                guarded(making, [&] {
                    auto bench = open_workbench(step);
                    if (!bench) return making.fail(bench.failure());
                    make_files(*bench, makes, making);
                });
            });
        }
        guarded(making, [&] { make_files(first, makes, making); });
    }
    if (auto failure = making.failure()) return *failure;
    return Ok{};
}

}  // namespace

std::string delta_work_directory_name(std::string_view version) { return std::string(version) + ".delta"; }

std::string delta_other_step_text(std::string_view from, std::string_view to) {
    return "The delta archive is not the step from v" + std::string(from) + " to v" + std::string(to) + ".";
}

std::string delta_entry_mismatch_text(std::string_view entry) {
    return "The delta archive does not match its index at " + quoted(entry) + ".";
}

std::string delta_unsafe_path_text(std::string_view path) {
    return "The delta archive names the path " + quoted(path) + ", which the update does not write.";
}

std::string delta_basis_mismatch_text(std::string_view path) {
    return "The installed file " + quoted(path) + " is not the one the delta applies to.";
}

std::string delta_result_mismatch_text(std::string_view path) {
    return "The file " + quoted(path) + " made from the delta archive does not match its index.";
}

Result<std::vector<MadeFile>> apply_delta_archive(const DeltaStep& step, EventSink& events,
                                                    const platform::DiskSpace& disk_space) {
    auto opened = open_archive(step.archive_file);
    if (!opened) return opened.failure();
    zip::ZipArchive& archive = *opened;
    const auto& entries = archive.entries();

    auto index_text = read_index(archive);
    if (!index_text) return index_text.failure();
    auto index = delta::parse_delta_index(*index_text);
    if (!index) return index.failure();
    if (auto checked = check_index(*index, step); !checked) return checked.failure();
    auto makes = match_entries(*index, entries);
    if (!makes) return makes.failure();

    auto root = platform::DirHandle::open(step.install_dir);
    if (!root) return root.failure();
    if (auto room = check_room(step.install_dir, results_size(*index), disk_space); !room) return room.failure();
    if (auto staging = root->open_subdirectory(step.staging_dir.filename()); staging && staging->has_value()) {
        platform::remove_tree(**staging, delta_work_directory_name(step.to_version));
    }
    auto made_in = root->make_directories(made_in_of(step));
    if (!made_in) return made_in.failure();
    emit_progress(events, extracting_progress(1, entries.size()));

    Workbench first{std::move(*opened), std::move(*root), std::move(*made_in)};
    if (auto made = make_entries(std::move(first), step, *makes, events); !made) return made.failure();

    std::vector<MadeFile> staged;
    staged.reserve(index->files.size());
    for (std::size_t i = 1; i < makes->size(); ++i) staged.push_back({(*makes)[i]->path, staged_name_of(i)});
    return staged;
}

}  // namespace orlix::updater
