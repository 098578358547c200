#include "platform/windows/system_calls.hpp"

#include <atomic>

namespace orlix::platform::windows {
namespace {

// The open recording, if any: a test seam, the one piece of process-wide
// state in the file layer, and empty outside the tests.
std::atomic<SystemCallRecording*> active_recording{nullptr};

}  // namespace

void note_system_call(std::wstring_view function, std::initializer_list<std::wstring_view> arguments) {
    SystemCallRecording* recording = active_recording.load(std::memory_order_acquire);
    if (!recording) return;
    SystemCall call{std::wstring(function), {}};
    for (const auto argument : arguments) call.arguments.emplace_back(argument);
    const std::lock_guard lock(recording->m_mutex);
    recording->m_calls.push_back(std::move(call));
}

SystemCallRecording::SystemCallRecording() { active_recording.store(this, std::memory_order_release); }

SystemCallRecording::~SystemCallRecording() { active_recording.store(nullptr, std::memory_order_release); }

std::vector<SystemCall> SystemCallRecording::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

}  // namespace orlix::platform::windows
