#pragma once
// The new file of a replacement: a name beside the target that no other run
// picks, removed again unless it was moved into place.

#include <filesystem>

namespace orlix::platform {

class PendingFile {
public:
    // ".<target's name>.update-<random digits>" in the target's directory.
    explicit PendingFile(const std::filesystem::path& target);
    // Removes the file unless keep() was called; each system's own call.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void keep() { m_kept = true; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

}  // namespace orlix::platform
