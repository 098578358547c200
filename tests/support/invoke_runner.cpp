/*
 * Runs the invoke program as a child process and collects its output lines, standard error text
 * and exit status. Environment variables choose between the native binary and a Windows build
 * started through Wine, and the path helpers translate to suit that choice. Tests can thus pass
 * the same arguments for both subjects, and run_command handles either command line alike.
 */
#include "support/invoke_runner.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.hpp"

#ifndef ORLIX_INVOKE_PATH
// A bare name without a slash makes execvp search PATH.
#define ORLIX_INVOKE_PATH "orlix-invoke"
#endif

namespace orlix::test {
namespace {

std::string environment_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}

// The command line that starts the subject with `arguments`.
std::vector<std::string> subject_command(const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    if (invoke_subject() == InvokeSubject::Wine) {
        const char* exe = std::getenv("ORLIX_WINDOWS_INVOKE");
        if (!exe || !*exe) throw std::runtime_error("ORLIX_INVOKE_SUBJECT=wine needs ORLIX_WINDOWS_INVOKE (the path of orlix-invoke.exe)");
        command = {environment_or("ORLIX_WINE", "wine"), exe};
    } else {
        command = {ORLIX_INVOKE_PATH};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace

InvokeSubject invoke_subject() {
    return environment_or("ORLIX_INVOKE_SUBJECT", "native") == "wine" ? InvokeSubject::Wine : InvokeSubject::Native;
}

std::string subject_path(const std::filesystem::path& path) {
    if (invoke_subject() == InvokeSubject::Native) return path.string();
    // Wine maps drive Z: to the root directory by default, so "/tmp/a" becomes "Z:\tmp\a".
    std::string text = "Z:" + std::filesystem::absolute(path).string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

SubjectTempDir subject_temp_dir(const std::filesystem::path& wanted) {
    if (invoke_subject() == InvokeSubject::Native) return {wanted, {{"TMPDIR", wanted.string()}}};
    // user.reg holds e.g. "TEMP"="C:\\users\\root\\Temp"; drive C: is the prefix's drive_c.
    const std::filesystem::path prefix = environment_or("WINEPREFIX", "");
    std::istringstream registry(read_file(prefix / "user.reg"));
    static const std::string key = "\"TEMP\"=\"C:";
    for (std::string line; std::getline(registry, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::string path = line.substr(key.size(), line.rfind('"') - key.size());
        std::string unescaped;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\') {
                unescaped.push_back('/');
                // An escaped pair yields one slash, giving "/users/root/Temp".
                if (i + 1 < path.size() && path[i + 1] == '\\') ++i;
            } else {
                unescaped.push_back(path[i]);
            }
        }
        // The leading slash has to go: joining an absolute path with operator/ would discard the
        // prefix and drive_c.
        return {prefix / "drive_c" / unescaped.substr(1), {}};
    }
    throw std::runtime_error("no TEMP in " + (prefix / "user.reg").string());
}

std::filesystem::path native_invoke_path() { return ORLIX_INVOKE_PATH; }

InvokeOutput run_invoke(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    return run_command(subject_command(arguments), environment);
}

void expect_invoke_ends_as(const InvokeCase& c, const std::map<std::string, std::string>& environment) {
    const auto output = run_invoke(c.arguments, environment);
    ASSERT_FALSE(output.lines.empty()) << output.stderr_text;
    EXPECT_EQ(output.last_line(), c.last_line);
    EXPECT_EQ(output.exit_status, c.exit_status);
}

InvokeOutput run_command(std::vector<std::string> command, const std::map<std::string, std::string>& environment) {
    TempDir dir;
    const auto out_path = dir / "stdout";
    const auto err_path = dir / "stderr";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Set in the child alone, on top of the inherited environment, so the test process keeps
        // its own values.
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // Output goes to files, not pipes, so a child that writes a lot cannot block while the
        // parent sits in waitpid.
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv;
        for (auto& argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when exec fails; 127 is the shell's code for a command not found. _exit skips
        // destructors and exit handlers, so the child neither deletes the parent's temporary
        // directory nor flushes its copied buffers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    InvokeOutput output;
    // Death by a signal is reported as a shell does: signal 9 gives 137.
    output.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream stream(read_file(out_path));
    for (std::string line; std::getline(stream, line);) output.lines.push_back(line);
    output.stderr_text = read_file(err_path);
    return output;
}

}  // namespace orlix::test
