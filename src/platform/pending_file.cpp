/*
 * Picks the name a replacement file gets beside its target; nothing here touches the disk.
 */
#include "platform/pending_file.hpp"

#include <random>
#include <string>

namespace orlix::platform {
namespace {

std::filesystem::path sibling_name(const std::filesystem::path& target) {
    std::random_device random;
    std::filesystem::path name(".");
    name += target.filename().native();
    name += ".update-" + std::to_string(random()) + std::to_string(random());
    // "a/b.txt" gives "a/.b.txt.update-" and the digits.
    return target.parent_path() / name;
}

}  // namespace

PendingFile::PendingFile(const std::filesystem::path& target) : m_path(sibling_name(target)) {}

}  // namespace orlix::platform
