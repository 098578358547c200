#include "support/invoke_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.hpp"

#ifndef ORLIX_INVOKE_PATH
#define ORLIX_INVOKE_PATH "orlix-invoke"
#endif

namespace orlix::test {

InvokeOutput run_invoke(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    TempDir dir;
    const auto out_path = dir / "stdout";
    const auto err_path = dir / "stderr";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv;
        std::string program = ORLIX_INVOKE_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies(arguments);
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    InvokeOutput output;
    output.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream stream(read_file(out_path));
    for (std::string line; std::getline(stream, line);) output.lines.push_back(line);
    output.stderr_text = read_file(err_path);
    return output;
}

}  // namespace orlix::test
