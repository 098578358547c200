// The launcher's entry point: no command-line options, everything else
// happens in the window host.
#include "shell/launcher.hpp"

int main() { orlix::shell::run_launcher(orlix::shell::embedded_assets()); }
