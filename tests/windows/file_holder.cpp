// Stands in for another program that holds a game file open without sharing
// (the game itself, a scanner, a backup tool): file_holder.exe PATH opens PATH
// with share mode 0, prints "holding" once the system has granted that, and
// keeps it until its standard input ends or gives a line; then it closes the
// handle and prints "released". The lines are the caller's signals, so it
// never has to guess how long opening and closing take.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_holder.exe PATH\n");
        return 2;
    }
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::printf("cannot open: error %lu\n", GetLastError());
        std::fflush(stdout);
        return 3;
    }
    std::printf("holding\n");
    std::fflush(stdout);

    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(input, &byte, 1, &got, nullptr) && got == 1 && byte != '\n') {
    }

    CloseHandle(held);
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
