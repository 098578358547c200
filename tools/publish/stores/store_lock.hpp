#pragma once
// One push at a time per store: the lock file "publish.lock" at the store's
// root, created only when there is none, holding who took it and when. A push
// that ends (well or not) deletes it; a push that crashes leaves it, and the
// next push is refused with the record and what to do.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "tools/publish/stores/store.hpp"

namespace orlix::publish {

class StoreLock {
public:
    // Fails with store_locked_text when another push holds it, with
    // no_create_only_text (the lock released) when a second create of it is
    // not refused, or with the system's or the server's text.
    static Result<StoreLock> take(const WritableStore& store);
    StoreLock(StoreLock&& other) noexcept : m_store(other.m_store) { other.m_store = nullptr; }
    StoreLock& operator=(StoreLock&&) = delete;
    StoreLock(const StoreLock&) = delete;
    ~StoreLock() { release(); }
    void release() noexcept;

private:
    explicit StoreLock(const WritableStore& store) : m_store(&store) {}
    const WritableStore* m_store;
};

// "pid <n>\nhost <name>\nstarted <UTC time>\n"
std::string lock_record();

std::string store_locked_text(const std::string& lock_path, const std::string& record);

// The refusal of a store whose create-only write of the lock succeeded twice.
std::string no_create_only_text(const std::string& store);

}  // namespace orlix::publish
