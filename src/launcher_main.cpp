// The launcher's entry point. The window host is not built yet.
#include <cstdio>

int main() {
    std::fputs("Orlix launcher 0.1.9: the window is not built yet; use build/bin/orlix-invoke for the commands.\n", stderr);
    return 0;
}
