// Stands in for the game: writes its argument count into the file named by
// ORLIX_MARKER (an inherited environment variable, since the game gets no arguments).
#include <cstdio>
#include <cstdlib>

int main(int argc, char**) {
    const char* marker = std::getenv("ORLIX_MARKER");
    if (!marker) return 3;
    std::FILE* file = std::fopen(marker, "wb");
    if (!file) return 4;
    std::fprintf(file, "ran with %d argument(s)", argc - 1);
    std::fclose(file);
    return 0;
}
