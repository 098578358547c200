#include "self_update/installer_files.hpp"

#include <random>
#include <system_error>

#include "base/identity.hpp"
#include "base/os_error.hpp"
#include "base/utf8_path.hpp"
#include "platform/directories.hpp"
#include "platform/files.hpp"
#include "self_update/package_kind.hpp"
#include "zip/zip_archive.hpp"

namespace orlix::self_update {
namespace {

std::string base_name(std::string_view version) { return std::string(identity::product_name) + "-" + std::string(version); }

// A directory of our own: a fresh random name that did not exist before.
Result<std::filesystem::path> make_updater_directory(const std::filesystem::path& root, std::string_view version) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The number lies between 0 and 999999999. A name already taken leads to another attempt,
        // up to 16, while a real error from the system is returned at once.
        const auto path = root / (base_name(version) + "-updater-" + std::to_string(random() % 1000000000u));
        auto made = platform::create_new_directory(path);
        if (!made) return made.failure();
        if (*made) return path;
    }
    return fail(os_error_text(std::make_error_code(std::errc::file_exists)));
}

// Files and directories go through the platform layer, which hands the system
// the extended-length form of a path on Windows: a temporary directory deep
// enough takes the installer past 260 characters.
Status write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    auto file = platform::OutputFile::create(path);
    if (!file) return file.failure();
    if (auto written = file->write(bytes); !written) return written;
    // The result of closing is passed on, so an error that shows up only at that point still fails
    // the write.
    return file->close();
}

// The comparison is exact and in lower case. launch_for tests ".msi" the same way, so a change of
// accepted spellings has to be made in both.
bool is_installer_name(const std::filesystem::path& path) {
    const auto extension = path.extension();
    return extension == ".exe" || extension == ".msi";
}

Result<std::filesystem::path> extract_installer(const std::filesystem::path& archive_path, const std::filesystem::path& into) {
    auto stream = platform::open_input_stream(archive_path);
    if (!stream) return stream.failure();
    // Opened before the directory is made, so an archive that cannot be read leaves no extraction
    // directory behind.
    auto archive = zip::ZipArchive::open(std::move(*stream));
    if (!archive) return archive.failure();
    auto made = platform::create_new_directory(into);
    if (!made) return made.failure();
    if (!*made) return fail(os_error_text(std::make_error_code(std::errc::file_exists)));

    std::optional<std::filesystem::path> installer;
    const auto& entries = archive->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto relative = safe_entry_path(entries[i].name);
        // An entry with a refused name is skipped, not treated as an error, and the rest of the
        // archive is still extracted.
        if (!relative) continue;
        const auto target = into / *relative;
        if (entries[i].is_directory) {
            if (auto created = platform::create_directories(target); !created) return created.failure();
            continue;
        }
        // An archive may list a file without listing its directories, so the parent is created
        // here as well.
        if (auto created = platform::create_directories(target.parent_path()); !created) return created.failure();
        auto file = platform::OutputFile::create(target);
        if (!file) return file.failure();
        if (auto read = archive->read_entry(i, [&](std::span<const std::uint8_t> data) { return file->write(data); }); !read) {
            return read.failure();
        }
        if (auto closed = file->close(); !closed) return closed.failure();
        // The first match in entry order wins. Extraction goes on afterwards, so files listed
        // later are still placed beside the installer.
        if (!installer && is_installer_name(target)) installer = target;
    }
    if (!installer) return fail("the update archive holds no .exe or .msi installer");
    return *installer;
}

Result<InstallerLaunch> launch_for(const std::filesystem::path& installer, const InstallerSetup& setup) {
    if (installer.extension() == ".msi") {
        // msiexec is handed the package by name: a name without UTF-8 text
        // (an unpaired surrogate in the temporary directory) cannot be.
        const auto package = path_to_utf8(installer);
        if (!package) return fail(os_error_text(std::make_error_code(std::errc::illegal_byte_sequence)));
        const auto arguments =
            windows_installer_arguments(*package, setup.mode, setup.launcher_arguments, setup.extra_arguments);
        return InstallerLaunch{std::filesystem::path(msiexec_path(setup.system_root)), join_arguments(arguments)};
    }
    const auto arguments = executable_installer_arguments(setup.mode, setup.launcher_arguments, setup.extra_arguments);
    return InstallerLaunch{installer, join_arguments(arguments)};
}

}  // namespace

std::optional<std::filesystem::path> safe_entry_path(std::string_view entry_name) {
    if (entry_name.empty() || entry_name.front() == '/' || entry_name.front() == '\\') return std::nullopt;
    if (entry_name.find(':') != std::string_view::npos) return std::nullopt;
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= entry_name.size()) {
        const auto end = entry_name.find_first_of("/\\", start);
        const auto part = entry_name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") relative /= path_from_utf8(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (relative.empty()) return std::nullopt;
    return relative;
}

Result<InstallerLaunch> prepare_installer(std::string_view version, std::span<const std::uint8_t> package,
                                          const InstallerSetup& setup) {
    const PackageKind kind = recognise_package(package);
    // Checked before anything is written, so a package of another kind leaves nothing on disk.
    if (kind != PackageKind::Zip && kind != PackageKind::Executable && kind != PackageKind::MsiPackage) {
        return fail("the update package is not a Windows installer");
    }
    auto directory = make_updater_directory(setup.temp_root, version);
    if (!directory) return directory.failure();
    const std::string name = base_name(version) + "-installer";

    if (kind == PackageKind::Zip) {
        const auto archive_path = *directory / (name + ".zip");
        if (auto written = write_whole_file(archive_path, package); !written) return written.failure();
        auto installer = extract_installer(archive_path, *directory / name);
        if (!installer) return installer.failure();
        return launch_for(*installer, setup);
    }
    // The extension decides more than the name, since launch_for chooses between msiexec and a
    // direct start by it.
    const auto installer = *directory / (name + (kind == PackageKind::MsiPackage ? ".msi" : ".exe"));
    if (auto written = write_whole_file(installer, package); !written) return written.failure();
    return launch_for(installer, setup);
}

}  // namespace orlix::self_update
