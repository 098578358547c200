/*
 * Builds the command line that starts a launcher installer, purely as text and without touching
 * the system. An argument list is put together first, for an executable installer or for msiexec,
 * with the launcher's own arguments escaped by the rule that belongs to that kind. join_arguments
 * then turns the list into one string and adds no quoting, so escaping has to be finished before
 * it runs. The functions share no state.
 */
#include "self_update/installer_args.hpp"

namespace orlix::self_update {
namespace {

// An empty argument counts too, as it would otherwise vanish between the blanks of the joined
// string.
bool needs_enclosing(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
}

std::vector<std::string> executable_mode_arguments(InstallMode mode) {
    switch (mode) {
        case InstallMode::BasicUi: return {};
        case InstallMode::Quiet: return {"/S", "/R"};
        case InstallMode::Passive: return {"/P", "/R"};
    }
    return {};
}

std::string windows_installer_mode_argument(InstallMode mode) {
    switch (mode) {
        case InstallMode::BasicUi: return "/qb+";
        case InstallMode::Quiet: return "/quiet";
        case InstallMode::Passive: return "/passive";
    }
    return "/passive";
}

std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string result;
    for (const char c : text) {
        if (c == from) {
            result.append(to);
            continue;
        }
        result.push_back(c);
    }
    return result;
}

}  // namespace

std::string escape_for_executable_installer(std::string_view argument) {
    const bool enclose = needs_enclosing(argument);
    std::string result;
    if (enclose) result.push_back('"');
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            result.append(2 * backslashes + 1, '\\');
        } else {
            result.append(backslashes, '\\');
        }
        result.push_back(c);
        backslashes = 0;
    }
    if (!enclose) {
        result.append(backslashes, '\\');
        return result;
    }
    // Doubled because the closing quote comes next; a lone backslash there would escape it and let
    // the argument run on.
    result.append(2 * backslashes, '\\');
    result.push_back('"');
    return result;
}

// The result lands inside the quoted LAUNCHAPPARGS value, where msiexec reads two double quotes as
// one. So a b is written ""a b"" here and reaches the property as "a b".
std::string escape_for_windows_installer(std::string_view argument) {
    if (argument.empty()) return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);

    const std::string quoted = replace_all(argument, '"', "\"\"\"\"");
    const auto equals = quoted.find('=');
    // The first = splits name from value: --dir=a b becomes --dir=""a b"". The empty case has
    // returned above, so front() is valid.
    if (quoted.front() == '-' && equals != std::string::npos) {
        return quoted.substr(0, equals) + "=\"\"" + quoted.substr(equals + 1) + "\"\"";
    }
    return "\"\"" + quoted + "\"\"";
}

std::vector<std::string> executable_installer_arguments(InstallMode mode, std::span<const std::string> launcher_arguments,
                                                        std::span<const std::string> extra_arguments) {
    std::vector<std::string> arguments = executable_mode_arguments(mode);
    arguments.emplace_back("/UPDATE");
    arguments.emplace_back("/ARGS");
    for (const auto& argument : launcher_arguments) arguments.push_back(escape_for_executable_installer(argument));
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    return arguments;
}

std::vector<std::string> windows_installer_arguments(std::string_view package_path, InstallMode mode,
                                                     std::span<const std::string> launcher_arguments,
                                                     std::span<const std::string> extra_arguments) {
    // The path is enclosed so that a temporary directory with a blank in its
    // name (a user name with a space) stays one argument.
    std::vector<std::string> arguments{"/i", "\"" + std::string(package_path) + "\"", windows_installer_mode_argument(mode),
                                       "/promptrestart"};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    arguments.emplace_back("AUTOLAUNCHAPP=True");

    std::string launch_arguments;
    for (const auto& argument : launcher_arguments) {
        // An escaped argument is at least one character long, since an empty one becomes four
        // quotes, so an empty string here means the first argument.
        if (!launch_arguments.empty()) launch_arguments.push_back(' ');
        launch_arguments += escape_for_windows_installer(argument);
    }
    arguments.push_back("LAUNCHAPPARGS=\"" + launch_arguments + "\"");
    return arguments;
}

std::string msiexec_path(const std::optional<std::string>& system_root) {
    // Without a root the bare name leaves finding msiexec to the system.
    if (!system_root || system_root->empty()) return "msiexec.exe";
    return *system_root + "\\System32\\msiexec.exe";
}

std::string join_arguments(std::span<const std::string> arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined.push_back(' ');
        joined += arguments[i];
    }
    return joined;
}

}  // namespace orlix::self_update
