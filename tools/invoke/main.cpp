// orlix-invoke COMMAND [ARGS_JSON]: calls one page command headlessly.
// Exit status: 0 after {"ok":…}, 1 after {"err":…}, 2 for a usage error.

#include <cstdio>
#include <string>

#include "base/json.hpp"
#include "platform/own_process.hpp"
#include "tools/invoke/invoke_session.hpp"

namespace {

int usage(const char* message) {
    std::fprintf(stderr, "orlix-invoke: %s\nusage: orlix-invoke COMMAND [ARGS_JSON]\n", message);
    return 2;
}

}  // namespace

int main() {
    // As UTF-8 on every system: Windows hands main() its code page's text.
    const auto arguments = orlix::platform::own_arguments();
    if (arguments.empty() || arguments.size() > 2) return usage("expected a command name and an optional JSON object of arguments");
    orlix::Json args = orlix::Json::object();
    if (arguments.size() == 2) {
        auto parsed = orlix::parse_json(arguments[1]);
        if (!parsed || !parsed->is_object()) return usage("ARGS_JSON must be a JSON object");
        args = std::move(*parsed);
    }
    return orlix::invoke::run_command(arguments[0], std::move(args));
}
