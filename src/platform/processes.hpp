#pragma once
// Starting a program that runs on its own. Safe to call from any thread.

#include <filesystem>
#include <memory>
#include <optional>

#include "base/os_error.hpp"

namespace orlix::platform {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;

    // Starts `program` with no arguments, the caller's environment, standard
    // handles and working directory, and lets it go at once: it is neither
    // waited for nor ended. On Linux the owner's execute bit is set on the file
    // first, since archives extracted by the launcher carry no permissions.
    virtual std::optional<OsError> start_detached(const std::filesystem::path& program) const = 0;
};

std::unique_ptr<ProcessStarter> make_system_process_starter();

}  // namespace orlix::platform
