#pragma once
// A directory of the tool's own in the user's temporary directory, made
// fresh (never one already there, nobody else may enter it) and removed with
// everything in it when the owner goes: the plan's archive, the tree a
// revert rebuilds, an S3 store's local copies.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace orlix::publish {

class TempTree {
public:
    // "<temporary directory>/<prefix><random>"; fails with "No temporary
    // directory could be made: <system's text>".
    static Result<TempTree> make(std::string_view prefix);
    TempTree(TempTree&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
    TempTree& operator=(TempTree&& other) noexcept;
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree() { remove(); }

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit TempTree(std::filesystem::path path) : m_path(std::move(path)) {}
    void remove() noexcept;
    std::filesystem::path m_path;
};

}  // namespace orlix::publish
