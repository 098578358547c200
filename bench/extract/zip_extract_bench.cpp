// Extracts an archive with the launcher's own extraction (the one
// download_update runs on a downloaded archive): the free-space check, the
// decoding and writing stages, directories and files made below the target
// by handles. Events are counted, not printed. Entries with unsafe names are
// skipped as the launcher skips them.
//
// Usage: zip_extract_bench ARCHIVE TARGET_DIR
#include <iostream>

#include "commands/updater/archive_extraction.hpp"
#include "platform/disk_space.hpp"

namespace {

class CountingSink final : public orlix::EventSink {
public:
    void emit(std::string_view, std::string) override { ++m_events; }
    std::size_t count() const { return m_events; }

private:
    std::size_t m_events = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zip_extract_bench ARCHIVE TARGET_DIR\n";
        return 2;
    }
    CountingSink events;
    const auto disk_space = orlix::platform::make_system_disk_space();
    auto extracted = orlix::updater::extract_archive(argv[1], argv[2], events, *disk_space);
    if (!extracted) {
        std::cerr << extracted.error() << "\n";
        return 1;
    }
    return 0;
}
