/*
 * Runs make_zip.py in a child process, with the output path and the entries as JSON text in its
 * arguments, and turns any result but exit status 0 into an exception.
 */
#include "support/zip_maker.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/temp_dir.hpp"

namespace orlix::test {
namespace {

std::filesystem::path script_path() { return std::filesystem::path(ORLIX_TEST_SUPPORT_DIR) / "make_zip.py"; }

}  // namespace

void make_zip(const std::filesystem::path& out, const nlohmann::json& entries) {
    const std::string script = script_path().string();
    const std::string target = out.string();
    // The strings are built before fork(), so the child only passes existing pointers to exec.
    const std::string description = entries.dump();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Debian's interpreter first: it starts in a fraction of the time a version-manager shim takes.
        execl("/usr/bin/python3", "python3", script.c_str(), target.c_str(), description.c_str(), static_cast<char*>(nullptr));
        // execl returns only on failure, so this is the fallback through PATH; if it fails too,
        // the child leaves with 127, which the parent reports.
        execlp("python3", "python3", script.c_str(), target.c_str(), description.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("make_zip.py failed for " + description);
}

std::string make_zip_bytes(const nlohmann::json& entries) {
    TempDir dir;
    make_zip(dir / "archive.zip", entries);
    return read_file(dir / "archive.zip");
}

}  // namespace orlix::test
