#pragma once
// Runs the real orlix-invoke binary and captures what it prints.

#include <map>
#include <string>
#include <vector>

namespace orlix::test {

struct InvokeOutput {
    int exit_status = -1;
    std::vector<std::string> lines;  // stdout, one entry per line
    std::string stderr_text;
    const std::string& last_line() const { return lines.back(); }
};

// Environment entries are set on top of the test's own environment.
InvokeOutput run_invoke(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {});

}  // namespace orlix::test
