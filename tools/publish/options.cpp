/*
 * Turns the command line and the environment into Options, or into a text that says what is wrong.
 * One table says how each option is spelt and which variable stands for it, a second which options
 * each command needs and takes. parse_options gathers raw texts in one map, the command line first
 * and the environment for the gaps, then looks for missing options, then for ones the command does
 * not take, and converts the values last. A new option needs a row in the first table and a place
 * in the shape of each command that takes it.
 */
#include "tools/publish/options.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/utf8_path.hpp"
#include "tools/publish/rules/catalogue_stamp.hpp"
#include "tools/publish/stores/channel_store.hpp"
#include "tools/publish/rules/store_names.hpp"

namespace orlix::publish {
namespace {

// The flag doubles as the key under which the value is gathered. An option without a value is
// given by its mere presence on the command line, and by 1 or 0 in its variable.
struct OptionSpec {
    const char* flag;
    const char* variable;
    bool takes_value;
};

// Every flag a shape requires must have a row here, because the message for a missing one looks up
// its variable without testing for null.
constexpr OptionSpec option_specs[] = {
    {"--store", "ORLIX_PUBLISH_STORE", true},
    {"--build", "ORLIX_PUBLISH_BUILD", true},
    {"--version", "ORLIX_PUBLISH_VERSION", true},
    {"--base", "ORLIX_PUBLISH_BASE", false},
    {"--install-dir", "ORLIX_PUBLISH_INSTALL_DIR", true},
    {"--json", "ORLIX_PUBLISH_JSON", false},
    {"--channel", "ORLIX_PUBLISH_CHANNEL", true},
    {"--to", "ORLIX_PUBLISH_TO", true},
    {"--as", "ORLIX_PUBLISH_AS", true},
    {"--older-than", "ORLIX_PUBLISH_OLDER_THAN", true},
    {"--dry-run", "ORLIX_PUBLISH_DRY_RUN", false},
    {"--last", "ORLIX_PUBLISH_LAST", true},
    {"--prefix", "ORLIX_PUBLISH_PREFIX", true},
    {"--expires-in", "ORLIX_PUBLISH_EXPIRES_IN", true},
    {"--unsigned", "ORLIX_PUBLISH_UNSIGNED", false},
    {"--previous-build", "ORLIX_PUBLISH_PREVIOUS_BUILD", true},
};

// What each command needs and takes besides --store and --json.
struct CommandShape {
    // A required option must also have a value that is not empty; an optional one may be left out.
    const char* name;
    Command command;
    std::vector<std::string> required;
    std::vector<std::string> optional;
};

// Built on the first call and kept until the program ends, so parse_options can hold a reference
// to one shape while it works.
const std::vector<CommandShape>& command_shapes() {
    static const std::vector<CommandShape> shapes = {
        {"plan", Command::Plan, {"--build", "--version"}, {"--base", "--channel"}},
        {"push", Command::Push, {"--build", "--version"}, {"--base", "--channel", "--expires-in", "--unsigned", "--previous-build"}},
        {"verify", Command::Verify, {"--install-dir"}, {"--channel"}},
        {"promote", Command::Promote, {"--channel"}, {"--expires-in", "--unsigned"}},
        {"revert", Command::Revert, {"--to", "--as"}, {"--channel", "--expires-in", "--unsigned"}},
        {"withdraw", Command::Withdraw, {"--version"}, {"--channel", "--expires-in", "--unsigned"}},
        {"status", Command::Status, {}, {"--channel"}},
        {"prune", Command::Prune, {"--older-than"}, {"--dry-run"}},
        {"upload", Command::Upload, {"--last"}, {"--prefix"}},
        {"resign", Command::Resign, {"--expires-in"}, {"--channel", "--unsigned"}},
    };
    return shapes;
}

// --store and --json belong to every command and are therefore in no shape.
bool takes(const CommandShape& shape, const std::string& flag) {
    return flag == "--store" || flag == "--json" ||
           std::find(shape.required.begin(), shape.required.end(), flag) != shape.required.end() ||
           std::find(shape.optional.begin(), shape.optional.end(), flag) != shape.optional.end();
}

// Five digits at most, so the value stays within 99999 and stoul cannot overflow. 0 is accepted; a
// sign, a space or a fraction is not.
Result<unsigned> days_value(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 5 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return fail("--older-than takes a whole number of days, not \"" + text + "\"");
    return static_cast<unsigned>(std::stoul(text));
}

// Text that is no number becomes 0 and falls out of the range below, so "abc", "0" and "12345" all
// end in the same message. "030" is read as 30.
Result<unsigned> expiry_days(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 4 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned days = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
    if (days < 1 || days > max_expiry_days) {
        return fail("--expires-in takes a whole number of days from 1 to " + std::to_string(max_expiry_days) +
                    ", not \"" + text + "\"");
    }
    return days;
}

// Matches the whole flag, with no abbreviations; null means there is no such option.
const OptionSpec* find_spec(std::string_view flag) {
    for (const OptionSpec& option : option_specs) {
        if (flag == option.flag) return &option;
    }
    return nullptr;
}

Failure usage(const std::string& why) { return fail(why); }

// Used for variables only. An empty one counts as off, the same as one that is not set, while
// "yes" or "true" is an error rather than a guess.
Result<bool> flag_value(const OptionSpec& option, const std::string& text) {
    if (text == "1") return true;
    if (text == "0" || text.empty()) return false;
    return usage(std::string(option.variable) + " must be 0 or 1, not \"" + text + "\"");
}

}  // namespace

Result<Options> parse_options(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
    if (arguments.empty()) {
        return usage("expected a command: plan, push, verify, upload, promote, revert, withdraw, status, prune or resign");
    }
    Options options;
    // The arguments come without the program's name, so the first one is the command and the loop
    // below starts at 1.
    const std::string& command = arguments.front();
    const auto& shapes = command_shapes();
    const auto found = std::find_if(shapes.begin(), shapes.end(), [&](const CommandShape& shape) { return command == shape.name; });
    if (found == shapes.end()) {
        return usage("unknown command \"" + command +
                     "\"; expected plan, push, verify, upload, promote, revert, withdraw, status, prune or resign");
    }
    const CommandShape& shape = *found;
    options.command = shape.command;

    std::map<std::string, std::string> given;  // flag -> value ("1" for a flag without value)
    std::set<std::string> on_command_line;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        // "withdraw V": the version may stand alone.
        if (options.command == Command::Withdraw && flag.rfind("--", 0) != 0) {
            // Stored under the same key as --version, so a second bare word, or a bare word next
            // to --version in either order, is refused as given twice.
            if (given.count("--version")) return usage("option --version is given twice");
            given["--version"] = flag;
            on_command_line.insert("--version");
            continue;
        }
        // "upload FILE…": the files stand alone, uploaded in this order.
        if (options.command == Command::Upload && flag.rfind("--", 0) != 0) {
            options.files.push_back(path_from_utf8(flag));
            continue;
        }
        std::optional<std::string> inline_value;
        // Cuts at the first equals sign only, so "--prefix=a=b" gives the flag --prefix and the
        // value "a=b".
        if (const auto equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = flag.substr(equals + 1);
            flag.resize(equals);
        }
        const OptionSpec* option = find_spec(flag);
        if (!option) return usage("unknown option \"" + arguments[i] + "\"");
        if (given.count(flag)) return usage("option " + flag + " is given twice");
        // Kept apart from `given`, which will also hold what the environment adds: only what was
        // typed is later held against the command's shape.
        on_command_line.insert(flag);
        if (!option->takes_value) {
            if (inline_value) return usage("option " + flag + " takes no value");
            given[flag] = "1";
            continue;
        }
        // "--prefix=" counts as given with an empty value, which keeps the variable from filling
        // it in.
        if (inline_value) {
            given[flag] = *inline_value;
            continue;
        }
        if (i + 1 >= arguments.size()) return usage("option " + flag + " needs a value");
        // Moves the loop past the value, so it is not read as an option in its turn.
        given[flag] = arguments[++i];
    }
    // The environment fills what the command line left out.
    for (const OptionSpec& option : option_specs) {
        // The command line wins over the variable. The loop goes through all options, not just the
        // command's own, so a flag variable that is neither 0 nor 1 stops any command, even one
        // without that flag.
        if (given.count(option.flag)) continue;
        if (auto value = environment(option.variable)) {
            if (!option.takes_value) {
                auto on = flag_value(option, *value);
                if (!on) return on.failure();
                // An option switched off is left out altogether, because the code below asks only
                // whether the key is there.
                if (!*on) continue;
                given[option.flag] = "1";
                continue;
            }
            given[option.flag] = *value;
        }
    }

    std::vector<std::string> required = shape.required;
    // Put in front so that a missing store is the first thing named. The list is a copy; the shape
    // itself stays as it is for good.
    required.insert(required.begin(), "--store");
    for (const std::string& flag : required) {
        const auto it = given.find(flag);
        if (it == given.end() || it->second.empty()) {
            return usage(command + " needs " + flag + " (or " + find_spec(flag)->variable + ")");
        }
    }
    // Variables are left out of this check, so a shell that sets ORLIX_PUBLISH_CHANNEL for push
    // can still run prune, which passes over it.
    for (const std::string& flag : on_command_line) {
        if (!takes(shape, flag)) return usage(command + " does not take " + flag);
    }
    options.store = given["--store"];
    options.json = given.count("--json") != 0;
    // The question whether the command takes the option matters here and below, since `given` may
    // hold values from the environment that are not meant for this command.
    if (takes(shape, "--channel") && given.count("--channel")) {
        options.channel = given["--channel"];
        if (auto refused = channel_name_refusal(options.channel)) return usage(*refused);
    }
    const bool reads_only = options.command == Command::Verify || options.command == Command::Status;
    // Checked once the command is known to be complete, and before a store is opened, so the wrong
    // kind of address is a usage error.
    if (!reads_only && options.store.rfind("https://", 0) == 0) {
        return usage(command + " needs a directory or s3:// store; an https:// store is for verify and status");
    }
    // Each command that takes this option requires it, so the value is there and not empty; the
    // same holds for --build and --version.
    if (takes(shape, "--install-dir")) options.install_dir = path_from_utf8(given["--install-dir"]);
    if (takes(shape, "--build")) options.build = path_from_utf8(given["--build"]);
    // Optional, so its presence is tested first; the index operator alone would put in an empty
    // text and set an empty path.
    if (takes(shape, "--previous-build") && given.count("--previous-build")) {
        options.previous_build = path_from_utf8(given["--previous-build"]);
    }
    if (takes(shape, "--version")) options.version = given["--version"];
    options.base = takes(shape, "--base") && given.count("--base") != 0;
    options.dry_run = takes(shape, "--dry-run") && given.count("--dry-run") != 0;
    if (takes(shape, "--to")) options.revert_to = given["--to"];
    if (takes(shape, "--as")) options.revert_as = given["--as"];
    if (takes(shape, "--older-than")) {
        auto days = days_value(given["--older-than"]);
        if (!days) return days.failure();
        options.older_than_days = *days;
    }
    // Only resign requires this one. Elsewhere, when it is left out, expires_in_days keeps the
    // value Options starts with.
    if (takes(shape, "--expires-in") && given.count("--expires-in")) {
        auto days = expiry_days(given["--expires-in"]);
        if (!days) return days.failure();
        options.expires_in_days = *days;
    }
    options.unsigned_write = takes(shape, "--unsigned") && given.count("--unsigned") != 0;
    if (takes(shape, "--last")) options.last = path_from_utf8(given["--last"]);
    if (takes(shape, "--prefix")) {
        options.prefix = given["--prefix"];
        // "win" becomes "win/" and "win/" stays, so the prefix can simply be put before a file's
        // name. An empty prefix stays empty and means the root.
        if (!options.prefix.empty() && options.prefix.back() != '/') options.prefix += '/';
        // The name without its closing slash, which would otherwise count as an empty last
        // component: "win/x64/" is checked as "win/x64". The length is worked out apart for an
        // empty prefix, where size() - 1 would wrap round.
        const std::string_view folder = std::string_view(options.prefix).substr(0, options.prefix.empty() ? 0 : options.prefix.size() - 1);
        if (!options.prefix.empty() && !is_store_name(folder)) {
            return usage("--prefix \"" + given["--prefix"] +
                         "\" leaves the store's tree (an empty, \".\" or \"..\" component, or a backslash)");
        }
    }
    return options;
}

}  // namespace orlix::publish
