#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "platform/os_error_text.hpp"
#include "platform/processes.hpp"

extern char** environ;

namespace orlix::platform {
namespace {

// Archives extracted by the launcher carry no permissions, so the game file
// may lack its execute bit. Failing here is not fatal: the start then reports
// why the file cannot run.
void give_owner_execute_bit(const std::filesystem::path& program) {
    struct stat status {};
    if (::stat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    if ((status.st_mode & S_IXUSR) != 0) return;
    ::chmod(program.c_str(), (status.st_mode & 07777) | S_IXUSR);
}

class PosixProcessStarter final : public ProcessStarter {
public:
    std::optional<OsError> start_detached(const std::filesystem::path& program) const override {
        give_owner_execute_bit(program);
        std::string argv0 = program.string();
        char* argv[] = {argv0.data(), nullptr};
        pid_t pid = 0;
        const int status = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
        if (status != 0) return os_error(status);
        // The game runs on its own; a detached reaper only collects its exit
        // status so that it does not linger as a zombie while the launcher runs.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<ProcessStarter> make_system_process_starter() { return std::make_unique<PosixProcessStarter>(); }

}  // namespace orlix::platform
