#include "commands/updater/extraction_target.hpp"

namespace orlix::updater {

namespace fs = std::filesystem;

Status ExtractionTarget::make_directory(const fs::path& relative) {
    auto made = m_root.make_directories(relative);
    if (!made) return made.failure();
    return Ok{};
}

Result<platform::OutputFile> ExtractionTarget::create_file(const fs::path& relative) {
    auto parent = directory(relative.parent_path());
    if (!parent) return parent.failure();
    // A name ending in "/." or nothing names no file: opening it fails with
    // the system's "is a directory", as joining it to the path would.
    const fs::path name = relative.filename().empty() ? fs::path(".") : relative.filename();
    return (*parent)->create_file(name);
}

Result<const platform::DirHandle*> ExtractionTarget::directory(const fs::path& relative) {
    const auto steps = platform::path_steps(relative);
    if (steps.empty()) return &m_root;
    fs::path key;
    for (const auto& step : steps) key /= step;
    if (m_open && key == m_open_relative) return &*m_open;

    m_open.reset();
    auto made = m_root.make_directories(key);
    if (!made) return made.failure();
    m_open.emplace(std::move(*made));
    m_open_relative = std::move(key);
    return &*m_open;
}

}  // namespace orlix::updater
