#pragma once
// What module commands need from the window host. Both window hosts implement
// it (shell/system_host.hpp, one file per system); orlix-invoke has no window
// and answers with failures.
// Every function is safe to call from any thread.

#include <string>

#include "base/result.hpp"

namespace orlix::modules {

class HostServices {
public:
    virtual ~HostServices() = default;
    // Opens `uri` in the system's default handler for its scheme.
    virtual Status open_uri(const std::string& uri) = 0;
    // Shows the file or directory `path` in the system's file manager.
    virtual Status reveal_item(const std::string& path) = 0;
    // Starts a new launcher and ends this process; returns only on failure.
    virtual Status restart() = 0;
};

}  // namespace orlix::modules
