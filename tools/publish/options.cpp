#include "tools/publish/options.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/utf8_path.hpp"

namespace orlix::publish {
namespace {

struct OptionSpec {
    const char* flag;
    const char* variable;
    bool takes_value;
};

constexpr OptionSpec option_specs[] = {
    {"--store", "ORLIX_PUBLISH_STORE", true},
    {"--build", "ORLIX_PUBLISH_BUILD", true},
    {"--version", "ORLIX_PUBLISH_VERSION", true},
    {"--base", "ORLIX_PUBLISH_BASE", false},
    {"--install-dir", "ORLIX_PUBLISH_INSTALL_DIR", true},
    {"--json", "ORLIX_PUBLISH_JSON", false},
    {"--last", "ORLIX_PUBLISH_LAST", true},
    {"--prefix", "ORLIX_PUBLISH_PREFIX", true},
};

const OptionSpec* find_spec(std::string_view flag) {
    for (const OptionSpec& option : option_specs) {
        if (flag == option.flag) return &option;
    }
    return nullptr;
}

Failure usage(const std::string& why) { return fail(why); }

Result<bool> flag_value(const OptionSpec& option, const std::string& text) {
    if (text == "1") return true;
    if (text == "0" || text.empty()) return false;
    return usage(std::string(option.variable) + " must be 0 or 1, not \"" + text + "\"");
}

}  // namespace

Result<Options> parse_options(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
    if (arguments.empty()) return usage("expected a command: plan, push, verify or upload");
    Options options;
    const std::string& command = arguments.front();
    if (command == "plan") options.command = Command::Plan;
    else if (command == "push") options.command = Command::Push;
    else if (command == "verify") options.command = Command::Verify;
    else if (command == "upload") options.command = Command::Upload;
    else return usage("unknown command \"" + command + "\"; expected plan, push, verify or upload");
    const bool upload = options.command == Command::Upload;

    std::map<std::string, std::string> given;  // flag -> value ("1" for a flag without value)
    std::set<std::string> on_command_line;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        if (upload && flag.rfind("--", 0) != 0) {
            options.files.push_back(utf8_path(flag));
            continue;
        }
        std::optional<std::string> inline_value;
        if (const auto equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = flag.substr(equals + 1);
            flag.resize(equals);
        }
        const OptionSpec* option = find_spec(flag);
        if (!option) return usage("unknown option \"" + arguments[i] + "\"");
        if (given.count(flag)) return usage("option " + flag + " is given twice");
        on_command_line.insert(flag);
        if (!option->takes_value) {
            if (inline_value) return usage("option " + flag + " takes no value");
            given[flag] = "1";
            continue;
        }
        if (inline_value) {
            given[flag] = *inline_value;
            continue;
        }
        if (i + 1 >= arguments.size()) return usage("option " + flag + " needs a value");
        given[flag] = arguments[++i];
    }
    // The environment fills what the command line left out.
    for (const OptionSpec& option : option_specs) {
        if (given.count(option.flag)) continue;
        if (auto value = environment(option.variable)) {
            if (!option.takes_value) {
                auto on = flag_value(option, *value);
                if (!on) return on.failure();
                if (!*on) continue;
                given[option.flag] = "1";
                continue;
            }
            given[option.flag] = *value;
        }
    }

    const bool verify = options.command == Command::Verify;
    const std::vector<std::string> required =
        upload ? std::vector<std::string>{"--store", "--last"}
        : verify ? std::vector<std::string>{"--store", "--install-dir"}
                 : std::vector<std::string>{"--store", "--build", "--version"};
    const std::vector<std::string> not_taken =
        upload ? std::vector<std::string>{"--build", "--version", "--base", "--install-dir"}
        : verify ? std::vector<std::string>{"--build", "--version", "--base", "--last", "--prefix"}
                 : std::vector<std::string>{"--install-dir", "--last", "--prefix"};
    for (const std::string& flag : required) {
        const auto it = given.find(flag);
        if (it == given.end() || it->second.empty()) {
            return usage(command + " needs " + flag + " (or " + find_spec(flag)->variable + ")");
        }
    }
    for (const std::string& flag : not_taken) {
        if (on_command_line.count(flag)) {
            return usage(command + " does not take " + flag);
        }
    }
    options.store = given["--store"];
    options.json = given.count("--json") != 0;
    if (verify) {
        options.install_dir = utf8_path(given["--install-dir"]);
        return options;
    }
    if (options.store.rfind("https://", 0) == 0) {
        return usage(command + " needs a directory or s3:// store; an https:// store is for verify");
    }
    if (upload) {
        options.last = utf8_path(given["--last"]);
        options.prefix = given["--prefix"];
        if (!options.prefix.empty() && options.prefix.back() != '/') options.prefix += '/';
        return options;
    }
    options.build = utf8_path(given["--build"]);
    options.version = given["--version"];
    options.base = given.count("--base") != 0;
    return options;
}

}  // namespace orlix::publish
