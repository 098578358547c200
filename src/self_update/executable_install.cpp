/*
 * Checks that an update package is an ELF executable and only then lets it atomically replace the
 * target, so other packages never reach the file.
 */
#include "self_update/executable_install.hpp"

#include "platform/file_replace.hpp"
#include "self_update/package_kind.hpp"

namespace orlix::self_update {

Status install_launcher_executable(std::span<const std::uint8_t> package, const std::filesystem::path& target) {
    if (recognise_package(package) != PackageKind::ElfExecutable) return fail("the update package is not a launcher executable");
    return platform::replace_file_atomically(target, package);
}

}  // namespace orlix::self_update
