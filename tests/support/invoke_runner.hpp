#pragma once
// Runs the real orlix-invoke and captures what it prints. The subject is the
// native program, or with ORLIX_INVOKE_SUBJECT=wine the Windows build's
// orlix-invoke.exe (ORLIX_WINDOWS_INVOKE) under Wine, driven from this Linux
// test through the same cases: the HTTPS test servers stay on this side of
// 127.0.0.1.

#include <filesystem>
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

enum class InvokeSubject { Native, Wine };

// The subject this test run drives (ORLIX_INVOKE_SUBJECT: "wine", else native).
InvokeSubject invoke_subject();

// A path of this machine as the subject names it: unchanged for the native
// program, Z: and backslashes under Wine (whose drive Z: is the Linux root).
std::string subject_path(const std::filesystem::path& path);

// The subject's temporary directory, and the environment that makes it so:
// natively `wanted`, through TMPDIR; under Wine the prefix's own (TEMP of its
// registry), which Wine sets whatever the environment says.
struct SubjectTempDir {
    std::filesystem::path path;  // as this machine names it
    std::map<std::string, std::string> environment;
};
SubjectTempDir subject_temp_dir(const std::filesystem::path& wanted);

// Environment entries are set on top of the test's own environment.
InvokeOutput run_invoke(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {});

// One call in a table of cases: the arguments, and the last line and exit
// status it must end with; `name` names the case in the test's name.
struct InvokeCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* last_line;
    int exit_status;
};

// Runs the case's call, the environment entries on top, and checks its end.
void expect_invoke_ends_as(const InvokeCase& c, const std::map<std::string, std::string>& environment = {});

// Runs any command line the same way (the program found through PATH).
InvokeOutput run_command(std::vector<std::string> command, const std::map<std::string, std::string>& environment = {});

// The native orlix-invoke of this build.
std::filesystem::path native_invoke_path();

}  // namespace orlix::test
