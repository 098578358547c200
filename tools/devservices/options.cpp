/*
 * Turns the command line into an Options value, or into a failure naming what was wrong.
 * parse_options walks the arguments once, taking flags alone and other options with the word after
 * them, and stops at the first error. Only after the walk does it fill the paths still empty,
 * because the content and update directories derive from the data directory. The environment is
 * reached through the lookup passed in, so a caller can supply its own values.
 */
#include "tools/devservices/options.hpp"

#include <charconv>

namespace orlix::devservices {

const char* const kUsage =
    "usage: orlix-devservices [options]\n"
    "  --data-dir DIR         certificates (default: $XDG_DATA_HOME or ~/.local/share, /orlix-devservices)\n"
    "  --content DIR          content store directory (default: DATA_DIR/content),\n"
    "                         published by tools/sample-game/publish_sample_game.py\n"
    "  --content-key FILE     public key file of a signed content store, printed as ORLIX_CONTENT_PUBKEY\n"
    "                         (default: tools/signing/dev-content-key.pub, when the store is signed)\n"
    "  --update DIR           self-update directory with update.json and packages/ (default: DATA_DIR/update)\n"
    "  --account-port N       account service and news (default 8443)\n"
    "  --content-port N       content store (default 8444)\n"
    "  --update-port N        self-update host (default 8445); 0 picks a free port\n"
    "  --throttle BYTES       send archives at this many bytes per second\n"
    "  --stall-after BYTES    stop sending an archive after this many bytes, keeping the connection open\n"
    "  --allow-origin ORIGIN  another page origin allowed to read the news (orlix://localhost always is)\n"
    "  --quiet                no request log\n";

namespace {

// The whole text must be the number: "8443x" fails because parsing ends before the text does, and
// an empty text fails with an error code. A number too large for the type is also an error, while
// 70000 fits an int and is stopped by a max of 65535.
template <class Number>
Result<Number> parse_number(const std::string& option, const std::string& text, Number max) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > max)
        return fail(option + " expects a number, got \"" + text + "\"");
    return value;
}

}  // namespace

Result<std::filesystem::path> default_data_dir(const EnvironmentLookup& lookup) {
    // A variable that is set but empty counts as unset, so the search moves on to HOME instead of
    // building a path relative to the current directory.
    if (auto xdg = lookup("XDG_DATA_HOME"); xdg && !xdg->empty())
        return std::filesystem::path(*xdg) / "orlix-devservices";
    if (auto home = lookup("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share" / "orlix-devservices";
    return fail("neither XDG_DATA_HOME nor HOME is set; pass --data-dir");
}

Result<Options> parse_options(const std::vector<std::string>& arguments, const EnvironmentLookup& lookup) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--quiet") {
            options.request_log = RequestLog::Off;
            continue;
        }
        // Past this point every option takes a value. The check runs before the name is compared,
        // so a misspelt option in last place gets this message as well, hence its double wording.
        if (i + 1 >= arguments.size()) return fail("unknown option or missing value: " + option);
        // Moves past the value so the loop does not read it as an option. The word is taken as it
        // stands: "--content --quiet" names a directory "--quiet".
        const std::string& value = arguments[++i];
        if (option == "--data-dir") {
            options.data_dir = value;
        } else if (option == "--content") {
            options.content_dir = value;
        } else if (option == "--content-key") {
            options.content_key = value;
        } else if (option == "--update") {
            options.update_dir = value;
        } else if (option == "--account-port" || option == "--content-port" || option == "--update-port") {
            auto port = parse_number<int>(option, value, 65535);
            if (!port) return port.failure();
            // A reference to the chosen field, so one branch serves three options. When an option
            // is repeated, the last value wins.
            int& target = option == "--account-port"   ? options.ports.account
                          : option == "--content-port" ? options.ports.content
                                                       : options.ports.update;
            target = *port;
        } else if (option == "--throttle" || option == "--stall-after") {
            // UINT64_MAX excludes nothing; overflow is already reported by the parsing itself.
            auto bytes = parse_number<std::uint64_t>(option, value, UINT64_MAX);
            if (!bytes) return bytes.failure();
            (option == "--throttle" ? options.bytes_per_second : options.stall_after) = *bytes;
        } else if (option == "--allow-origin") {
            options.allowed_origins.push_back(value);
        } else {
            return fail("unknown option: " + option);
        }
    }
    // The environment is consulted only without --data-dir, so a given directory works even where
    // HOME is unset.
    if (options.data_dir.empty()) {
        auto data_dir = default_data_dir(lookup);
        if (!data_dir) return data_dir.failure();
        options.data_dir = *data_dir;
    }
    // Done after the loop so that the order of options does not matter: "--data-dir /tmp/dev"
    // gives /tmp/dev/content wherever it stands, unless --content names another place.
    if (options.content_dir.empty()) options.content_dir = options.data_dir / "content";
    if (options.update_dir.empty()) options.update_dir = options.data_dir / "update";
    // Filled in even for an unsigned store; main opens the file only when the store is signed.
    if (options.content_key.empty()) options.content_key = ORLIX_DEV_CONTENT_KEY_FILE;
    return options;
}

}  // namespace orlix::devservices
