/*
 * Keeps two pushes off one store by means of a lock file that is created only when there is none.
 * Taking the lock writes the record, then tries to create the file a second time to prove that the
 * store refuses it; when the first create is refused, the holder's record goes into the failure
 * text. The returned object owns the lock file and deletes it on release or destruction, so it
 * must outlive the work it covers but not the store it points to.
 */
#include "tools/publish/stores/store_lock.hpp"

#include <chrono>
#include <cstdio>

#include "platform/exclusive_file.hpp"

namespace orlix::publish {
namespace {

std::string utc_now_text() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    // The whole days are split off and the rest becomes the time: 25,689 seconds past midnight
    // give 07:08:09. system_clock counts in UTC, so no time zone enters.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Trailing newlines go first, or the text would end in a comma: "pid 7\nhost a\n" becomes "pid 7,
// host a".
std::string one_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += ", ";
            continue;
        }
        line += c;
    }
    return line;
}

}  // namespace

std::string lock_record() {
    return "pid " + std::to_string(platform::current_process_id()) + "\nhost " + platform::host_name() + "\nstarted " +
           utc_now_text() + "\n";
}

std::string store_locked_text(const std::string& lock_path, const std::string& record) {
    return "The store is locked by another push (" + one_line(record) + "). If no push is running any more (a push "
           "that crashed leaves its lock behind), make sure of that on the host named, then delete " + lock_path +
           " and push again.";
}

Result<StoreLock> StoreLock::take(const WritableStore& store) {
    auto created = store.create_lock(lock_record());
    if (!created) return created.failure();
    if (*created == platform::Created::Yes) {
        // Owns the lock file from here on, so both failing returns below delete it again.
        StoreLock lock(store);
        // Creating it again must be refused: a server that ignores the
        // condition (answering 200 to every write) holds no lock at all, and
        // would let an archive be written over after it was checked.
        auto again = store.create_lock(lock_record());
        if (!again) return again.failure();
        if (*again == platform::Created::Yes) return fail(no_create_only_text(store.describe()));
        return lock;
    }
    // The holder may have released the lock since the refused create; the record is then missing
    // and the substitute text is used.
    auto record = store.read_small(lock_name);
    const bool readable = record && *record && !(*record)->empty();
    const std::string text = readable ? **record : std::string("its record is empty or cannot be read");
    return fail(store_locked_text(store.lock_location(), text));
}

std::string no_create_only_text(const std::string& store) {
    return "The store " + store + " let " + std::string(lock_name) + " be created twice: it does not honour "
           "create-only writes (conditional writes, If-None-Match: *), so it can keep neither two pushes apart nor "
           "a published file from being written over. Use a server or gateway that refuses such a write with 412 "
           "or 409.";
}

void StoreLock::release() noexcept {
    if (!m_store) return;
    const WritableStore* store = m_store;
    // Cleared before the call, so a second release, such as the destructor's after an explicit
    // one, does nothing.
    m_store = nullptr;
    try {
        store->remove_lock();
    } catch (...) {
        // Out of memory on the way out: the lock stays, as after a crash.
    }
}

}  // namespace orlix::publish
