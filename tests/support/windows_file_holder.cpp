/*
 * Starts a helper program under Wine with pipes on its standard input and output, and follows it
 * by the lines it prints. The constructor waits for "holding"; closing the input later asks for
 * the release, which "released" confirms. Both waits go through read_line(), and end() closes the
 * pipes and reaps the child on every path. A process id of -1 marks a holder that has already
 * ended.
 */
#include "support/windows_file_holder.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/invoke_runner.hpp"

namespace orlix::test {
namespace {

// A variable that is set but empty counts as unset.
std::string environment_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The first start in a prefix brings up its wineserver and services.
constexpr int start_timeout_seconds = 120;
constexpr int release_timeout_seconds = 60;

}  // namespace

WindowsFileHolder::WindowsFileHolder(const std::filesystem::path& file) {
    const std::string exe = environment_or("ORLIX_WINDOWS_FILE_HOLDER", "");
    if (exe.empty()) throw std::runtime_error("needs ORLIX_WINDOWS_FILE_HOLDER (the path of file_holder.exe)");
    std::vector<std::string> command = {environment_or("ORLIX_WINE", "wine"), exe, subject_path(file)};

    // Only the child's own ends reach it: the test's ends are closed on exec,
    // so closing the input here is an end of input there.
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("file holder: pipe failed");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("file holder: pipe failed");
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so they alone survive the exec. A
        // failure here or in exec ends the child, and the parent then reads an end of output
        // instead of "holding".
        if (::dup2(input[0], 0) < 0 || ::dup2(output[1], 1) < 0) _exit(127);
        std::vector<char*> argv;
        for (auto& argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // Stored before the fork is checked, so that end() can close both when it failed. The child's
    // ends are closed by now; an open copy of its output end would keep read_line() from seeing
    // the output end.
    m_input = input[1];
    m_output = output[0];
    if (m_pid < 0) {
        end(false);
        throw std::runtime_error("file holder: fork failed");
    }
    const std::string said = read_line(start_timeout_seconds);
    if (said != "holding") {
        // The destructor does not run for a constructor that throws, so the child is killed and
        // reaped here.
        end(true);
        throw std::runtime_error("file_holder.exe does not hold " + file.string() + ": \"" + said + "\"");
    }
}

WindowsFileHolder::~WindowsFileHolder() {
    // Ignores what the holder said, as a destructor must not throw; after release() there is
    // nothing left to do.
    if (m_pid > 0) (void)let_go();
}

void WindowsFileHolder::release() {
    if (const std::string said = let_go(); said != "released") {
        throw std::runtime_error("file_holder.exe did not let go: \"" + said + "\"");
    }
}

std::string WindowsFileHolder::let_go() {
    // Makes a second call harmless: end() has set the id to -1.
    if (m_pid <= 0) return "released";
    ::close(m_input);
    // Keeps end() from closing the same descriptor again.
    m_input = -1;
    std::string said = read_line(release_timeout_seconds);
    // A holder that said "released" is left to exit by itself and only waited for; any other is
    // killed first, so that the wait in end() cannot hang on it.
    end(said != "released");
    return said;
}

// A line without its end, or what came before the output ended or the time ran out.
std::string WindowsFileHolder::read_line(int timeout_seconds) {
    using clock = std::chrono::steady_clock;
    // One deadline for the whole line: output arriving in pieces, or an interrupted poll, does not
    // extend it.
    const auto deadline = clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        // A read can bring part of a line or more than one. "holding\r\nrel" gives "holding" and
        // leaves "rel" pending for the next call.
        if (const auto end_of_line = m_pending.find('\n'); end_of_line != std::string::npos) {
            std::string line = m_pending.substr(0, end_of_line);
            m_pending.erase(0, end_of_line + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return std::move(m_pending);
        pollfd watched{m_output, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::move(m_pending);
        char buffer[256];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::move(m_pending);
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

void WindowsFileHolder::end(bool kill_first) {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
    if (m_pid > 0) {
        if (kill_first) ::kill(m_pid, SIGKILL);
        int status = 0;
        // Reaps the child so that no zombie stays behind, trying again when a signal interrupts
        // the wait.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    if (m_output >= 0) ::close(m_output);
    m_output = -1;
}

}  // namespace orlix::test
