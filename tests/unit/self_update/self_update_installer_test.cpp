// Installer command lines and package recognition: what the launcher hands to
// the Windows shell when it installs an update.

#include <gtest/gtest.h>

#include <vector>

#include "self_update/installer_args.hpp"
#include "self_update/package_kind.hpp"

namespace orlix::self_update {
namespace {

using Arguments = std::vector<std::string>;

// One row of an escaping table: the argument as the launcher holds it, and the text that must
// stand on the installer's command line.
struct EscapeCase {
    std::string argument;
    std::string escaped;
};

// In these cases an argument is enclosed in quotes when it is empty or holds a blank, a tab or a
// "/" at any place. Backslashes are doubled only where a quote follows them, the closing one
// included: in the last case one backslash before a quote becomes three, and then the enclosing
// quote is added.
TEST(InstallerEscaping, ExecutableInstallerRule) {
    const EscapeCase cases[] = {
        {"plain", "plain"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"tab\there", "\"tab\there\""},
        {R"(C:\My Games\)", R"("C:\My Games\\")"},       // a blank and a trailing backslash
        {R"(C:\My Games\\)", R"("C:\My Games\\\\")"},
        {"/flag", R"("/flag")"},                           // "/" encloses even without a blank
        {"--url=https://x", R"("--url=https://x")"},
        {R"(C:\dir\)", R"(C:\dir\)"},                     // not enclosed: trailing backslash kept as is
        {R"(a\b)", R"(a\b)"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\"b)", R"(a\\\"b)"},                         // n backslashes before a quote: 2n+1
        {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"(")", R"(\")"},
        {R"(\)", R"(\)"},
        {R"(x\ y\)", R"("x\ y\\")"},
        {R"(a b\")", R"("a b\\\"")"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_for_executable_installer(c.argument), c.escaped) << c.argument;
}

// The result ends up inside a property value that is itself quoted, so a wrapping quote is written
// twice and a quote from the argument four times. For say "hi" the end is therefore six quotes:
// four for its own and two for the wrapping. A blank or a quote causes wrapping, a tab does not,
// and backslashes stay as they are.
TEST(InstallerEscaping, WindowsInstallerRule) {
    const EscapeCase cases[] = {
        {"", R"("""")"},
        {"plain", "plain"},
        {"--flag", "--flag"},
        {"tab\there", "tab\there"},
        {"--name=a b", R"(--name=""a b"")"},
        {"a b", R"(""a b"")"},
        {"a=b c", R"(""a=b c"")"},                         // no leading "-": the whole is wrapped
        {"-a b", R"(""-a b"")"},                           // no "=": the whole is wrapped
        {"--k=v=w x", R"(--k=""v=w x"")"},                 // cut at the first "="
        {R"(say "hi")", R"(""say """"hi"""""")"},
        {R"(-x="v")", R"(-x=""""""v"""""")"},
        {R"(C:\My Games\)", R"(""C:\My Games\"")"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_for_windows_installer(c.argument), c.escaped) << c.argument;
}

TEST(InstallerArguments, ExecutableInstaller) {
    const Arguments launcher{R"(C:\My Games\)", "--url=https://x", "plain"};
    const Arguments extra{"/D=C:\\Orlix"};
    const auto passive = executable_installer_arguments(InstallMode::Passive, launcher, extra);
    // The order matters: the switches of the mode come first, then /ARGS, then the launcher's own
    // arguments in escaped form. The extra argument comes last and unescaped, although its "/"
    // would have put it in quotes.
    EXPECT_EQ(passive, (Arguments{"/P", "/R", "/UPDATE", "/ARGS", R"("C:\My Games\\")", R"("--url=https://x")", "plain",
                                  "/D=C:\\Orlix"}));
    // Joining adds blanks and no quotes, so the quoting must already be complete in the single
    // arguments.
    EXPECT_EQ(join_arguments(passive), R"(/P /R /UPDATE /ARGS "C:\My Games\\" "--url=https://x" plain /D=C:\Orlix)");

    // /ARGS is present even with nothing after it. Quiet differs from Passive in its first switch
    // only, while BasicUi has neither a display switch nor /R.
    EXPECT_EQ(executable_installer_arguments(InstallMode::Quiet, {}, {}), (Arguments{"/S", "/R", "/UPDATE", "/ARGS"}));
    EXPECT_EQ(executable_installer_arguments(InstallMode::BasicUi, {}, {}), (Arguments{"/UPDATE", "/ARGS"}));
    EXPECT_EQ(default_install_mode, InstallMode::Passive);
}

TEST(InstallerArguments, WindowsInstallerPackage) {
    const std::string path = R"(C:\Users\Jo Doe\Temp\Orlix-0.2.0-updater-x\Orlix-0.2.0-installer.msi)";
    const auto arguments = windows_installer_arguments(path, InstallMode::Passive, Arguments{"--name=a b", ""},
                                                       Arguments{"/L*v", "log.txt"});
    // All launcher arguments go into one LAUNCHAPPARGS property, separated by blanks. The empty
    // argument survives as four quotes, two opening and two closing. The extra arguments stand
    // before the properties.
    EXPECT_EQ(arguments, (Arguments{"/i", "\"" + path + "\"", "/passive", "/promptrestart", "/L*v", "log.txt",
                                    "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS="--name=""a b"" """"")"}));

    const std::string short_path = R"(C:\T\o.msi)";
    // The package path is quoted even without a blank in it, and the property is written with an
    // empty value when there are no launcher arguments.
    EXPECT_EQ(join_arguments(windows_installer_arguments(short_path, InstallMode::Quiet, {}, {})),
              R"(/i "C:\T\o.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
    // Index 2 is the display switch, after "/i" and the quoted path.
    EXPECT_EQ(windows_installer_arguments(short_path, InstallMode::BasicUi, {}, {})[2], "/qb+");
}

TEST(InstallerArguments, MsiexecUnderTheSystemRoot) {
    EXPECT_EQ(msiexec_path(std::string(R"(C:\Windows)")), R"(C:\Windows\System32\msiexec.exe)");
    // Without a system root, whether absent or empty, the bare program name is used, and finding
    // it is left to Windows.
    EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
    EXPECT_EQ(msiexec_path(std::string()), "msiexec.exe");
}

TEST(InstallerArguments, JoinKeepsEmptyArgumentsApart) {
    // Three arguments need two separators, so the empty ones at both ends leave a blank before and
    // after the "a". No quotes are added here; an empty argument that must reach a program has to
    // be escaped first.
    EXPECT_EQ(join_arguments(Arguments{"", "a", ""}), " a ");
    EXPECT_EQ(join_arguments(Arguments{}), "");
}

TEST(PackageKind, RecognisedByFirstBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        PackageKind kind;
    };
    // Several rows differ by length alone: a signature cut short by one byte must give Unknown,
    // while bytes after a complete one do not matter. An empty input must be answered without
    // reading a first byte.
    const Case cases[] = {
        {{0x50, 0x4B, 0x03, 0x04, 0x14}, PackageKind::Zip},
        {{0x50, 0x4B, 0x05, 0x06}, PackageKind::Zip},
        {{0x50, 0x4B, 0x07, 0x08}, PackageKind::Zip},
        {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, PackageKind::Zip},
        {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x05, 0x06}, PackageKind::Unknown},
        {{0x50, 0x4B, 0x03}, PackageKind::Unknown},
        {{0x4D, 0x5A}, PackageKind::Executable},
        {{0x4D, 0x5A, 0x90, 0x00}, PackageKind::Executable},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00}, PackageKind::MsiPackage},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}, PackageKind::Unknown},
        {{0x7F, 0x45, 0x4C, 0x46, 0x02}, PackageKind::ElfExecutable},
        {{0x4D}, PackageKind::Unknown},
        {{}, PackageKind::Unknown},
        {{0x23, 0x21, 0x2F}, PackageKind::Unknown},  // "#!/": a script is no package
    };
    // The bytes are not printable, so a failing row is identified by its length.
    for (const auto& c : cases) EXPECT_EQ(recognise_package(c.bytes), c.kind) << c.bytes.size() << " bytes";
}

}  // namespace
}  // namespace orlix::self_update
