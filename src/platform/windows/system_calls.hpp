#pragma once
// What the file layer hands to the system, for the tests under Wine: each
// call that takes a path notes its name and its path arguments here just
// before it is made, and a recording, while one is open, keeps them. Wine
// takes a plain path of any length, so only what reaches the call shows that
// a path past 260 characters would work on Windows too. Without a recording a
// note costs one atomic load.

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orlix::platform::windows {

struct SystemCall {
    std::wstring function;                // "CreateFileW", "CreateProcessW", ...
    std::vector<std::wstring> arguments;  // the path-like arguments, as passed
};

// Notes a call about to be made. Safe to call from any thread.
void note_system_call(std::wstring_view function, std::initializer_list<std::wstring_view> arguments);

// Tests only: keeps the calls of every thread while it lives. One at a time.
class SystemCallRecording {
public:
    SystemCallRecording();
    ~SystemCallRecording();
    SystemCallRecording(const SystemCallRecording&) = delete;
    SystemCallRecording& operator=(const SystemCallRecording&) = delete;

    std::vector<SystemCall> calls() const;

private:
    friend void note_system_call(std::wstring_view, std::initializer_list<std::wstring_view>);
    mutable std::mutex m_mutex;
    std::vector<SystemCall> m_calls;
};

}  // namespace orlix::platform::windows
