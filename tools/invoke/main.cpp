// orlix-invoke COMMAND [ARGS_JSON]: calls one page command headlessly.
// Exit status: 0 after {"ok":…}, 1 after {"err":…}, 2 for a usage error.

#include <cstdio>
#include <string>

#include "base/json.hpp"
#include "tools/invoke/invoke_session.hpp"

namespace {

int usage(const char* message) {
    std::fprintf(stderr, "orlix-invoke: %s\nusage: orlix-invoke COMMAND [ARGS_JSON]\n", message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usage("expected a command name and an optional JSON object of arguments");
    orlix::Json args = orlix::Json::object();
    if (argc == 3) {
        auto parsed = orlix::parse_json(argv[2]);
        if (!parsed || !parsed->is_object()) return usage("ARGS_JSON must be a JSON object");
        args = std::move(*parsed);
    }
    return orlix::invoke::run_command(argv[1], std::move(args));
}
