#include "commands/updater/delta_move_in.hpp"

#include "base/utf8_path.hpp"
#include "platform/path_kind.hpp"

namespace orlix::updater {
namespace {

namespace fs = std::filesystem;

// One file's way in, as far as it got.
struct Move {
    const MadeFile* file = nullptr;
    bool old_aside = false;
    bool new_in = false;
};

// The directories of the files' places are opened when a move needs them and
// closed right after: a step may change thousands of files in as many
// directories, and open handles are a bounded resource.
class MoveIn {
public:
    MoveIn(const platform::DirHandle& root, platform::DirHandle made, platform::DirHandle aside)
        : m_root(root), m_made(std::move(made)), m_aside(std::move(aside)) {}

    Status move(const MadeFile& file) {
        Move& move = m_moves.emplace_back();
        move.file = &file;
        const fs::path relative = path_from_utf8(file.path);
        auto parent = m_root.make_directories(relative.parent_path());
        if (!parent) return parent.failure();
        const fs::path name = relative.filename();
        if (platform::path_kind(parent->path() / name, platform::FollowLinks::No) != platform::PathKind::Missing) {
            if (auto aside = parent->move_file(name, m_aside, file.staged_name); !aside) return aside;
            move.old_aside = true;
        }
        if (auto in = m_made.move_file(file.staged_name, *parent, name); !in) return in;
        move.new_in = true;
        return Ok{};
    }

    // Latest first, so every name gets back what it held. A file that cannot
    // be put back stays in the work directory: nothing is deleted here.
    void put_back() {
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) {
            if (!it->old_aside && !it->new_in) continue;
            const fs::path relative = path_from_utf8(it->file->path);
            auto parent = m_root.make_directories(relative.parent_path());
            if (!parent) continue;
            const fs::path name = relative.filename();
            if (it->new_in) (void)parent->move_file(name, m_made, it->file->staged_name);
            if (it->old_aside) (void)m_aside.move_file(it->file->staged_name, *parent, name);
        }
    }

private:
    const platform::DirHandle& m_root;
    platform::DirHandle m_made;
    platform::DirHandle m_aside;
    std::vector<Move> m_moves;
};

}  // namespace

Status move_in_staged_files(const platform::DirHandle& root, const fs::path& work, const std::vector<MadeFile>& files) {
    auto made = root.make_directories(work / delta_new_folder);
    if (!made) return made.failure();
    auto aside = root.make_directories(work / delta_old_folder);
    if (!aside) return aside.failure();
    MoveIn move_in(root, std::move(*made), std::move(*aside));
    for (const MadeFile& file : files) {
        if (auto moved = move_in.move(file); !moved) {
            move_in.put_back();
            return moved;
        }
    }
    return Ok{};
}

}  // namespace orlix::updater
