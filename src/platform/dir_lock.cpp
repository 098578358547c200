// The parts of DirLock that are the same on every system; each system's file
// takes and releases the lock itself.

#include "platform/dir_lock.hpp"

namespace orlix::platform {

DirLock::DirLock(DirLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = no_handle; }

DirLock& DirLock::operator=(DirLock&& other) noexcept {
    if (this != &other) {
        release();
        m_handle = other.m_handle;
        other.m_handle = no_handle;
    }
    return *this;
}

DirLock::~DirLock() { release(); }

}  // namespace orlix::platform
