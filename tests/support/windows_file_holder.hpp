#pragma once
// Another Windows process that holds a file open without sharing: the Windows
// build's file_holder.exe (ORLIX_WINDOWS_FILE_HOLDER) under Wine, started
// with this test's environment, so in the subject's prefix and with its
// wineserver, which keeps the share modes of both. It tells by lines on its
// output when it holds the file and when it has let go; each wait is bounded.

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace orlix::test {

class WindowsFileHolder {
public:
    // Returns once the file is held; throws when it cannot be (with what the
    // holder said).
    explicit WindowsFileHolder(const std::filesystem::path& file);
    ~WindowsFileHolder();
    WindowsFileHolder(const WindowsFileHolder&) = delete;
    WindowsFileHolder& operator=(const WindowsFileHolder&) = delete;

    // Returns once the handle is closed and the holder has ended; throws
    // when it does not say so in time (it is then killed).
    void release();

private:
    std::string let_go();  // what the holder said on being told to let go
    std::string read_line(int timeout_seconds);
    void end(bool kill_first);

    pid_t m_pid = -1;
    int m_input = -1;   // the holder's standard input: closing it lets go
    int m_output = -1;  // its standard output
    std::string m_pending;
};

}  // namespace orlix::test
