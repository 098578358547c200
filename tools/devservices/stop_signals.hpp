#pragma once
// Ctrl-C, SIGTERM and SIGHUP as an ordinary event: the signals are blocked for
// the whole process (construct this before any thread starts, so every thread
// inherits the mask) and collected by wait() on the main thread.

namespace orlix::devservices {

class StopSignals {
public:
    StopSignals();
    // Returns the name of the signal that arrived.
    const char* wait() const;
};

}  // namespace orlix::devservices
