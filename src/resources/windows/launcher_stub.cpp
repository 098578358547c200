// The launcher's Windows entry until the Windows window host exists: the
// executable already carries its final resources (version, icon, manifest).
#include <cstdio>

int main() {
    std::fputs("Orlix launcher 0.1.9: the Windows window host is not built yet.\n", stderr);
    return 1;
}
