/*
 * Owns one temporary directory at a time: an empty path means nothing is owned, which is the state
 * a moved-from object is left in.
 */
#include "tools/publish/stores/temp_tree.hpp"

#include <system_error>

#include "platform/private_temp_dir.hpp"

namespace orlix::publish {

Result<TempTree> TempTree::make(std::string_view prefix) {
    auto made = platform::make_private_temp_directory(prefix);
    if (!made) return fail("No temporary directory could be made: " + made.error());
    return TempTree(std::move(*made));
}

TempTree& TempTree::operator=(TempTree&& other) noexcept {
    if (this != &other) {
        // The directory held so far is deleted before its path is overwritten, or nothing would
        // remove it.
        remove();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

void TempTree::remove() noexcept {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    m_path.clear();
}

}  // namespace orlix::publish
