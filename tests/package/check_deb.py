"""Checks the launcher's .deb before it is installed: its control fields, that
it declares Debian's libraries instead of carrying them, and that it holds
exactly the launcher, its desktop entry and its icons (nothing of the tests or
tools). Run: python3 tests/package/check_deb.py PACKAGE.deb DEBIAN_VERSION"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
LAUNCHER = "usr/bin/orlix-launcher"
DESKTOP_ENTRY = "usr/share/applications/com.orlix.launcher.desktop"
EXPECTED_FILES = {LAUNCHER, DESKTOP_ENTRY} | {
    f"usr/share/icons/hicolor/{n}x{n}/apps/orlix-launcher.png" for n in ICON_SIZES}
# Libraries the launcher links that Debian must provide.
REQUIRED_DEPENDS = ("libwebkit2gtk-4.1-0", "libsecret-1-0", "libcurl4", "libsodium23")


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def control_fields(deb):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Section", "Maintainer", "Depends", "Description"):
        fields[name] = run("dpkg-deb", "--field", str(deb), name).strip()
    return fields


def depends_names(depends):
    """Package names of a Depends field: "a (>= 1), b | c" -> {"a", "b", "c"}."""
    names = set()
    for clause in depends.split(","):
        for alternative in clause.split("|"):
            name = re.sub(r"\(.*?\)|\[.*?\]|:any", "", alternative).strip()
            if name:
                names.add(name)
    return names


def listed_files(deb):
    """Regular files and links of the package (not directories), without the leading "./"."""
    files = set()
    for line in run("dpkg-deb", "--contents", str(deb)).splitlines():
        mode, path = line.split()[0], line.split()[5]
        if not mode.startswith("d"):
            files.add(path.removeprefix("./"))
    return files


def png_size(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def desktop_entry(path):
    keys = {}
    for line in path.read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            key, _, value = line.partition("=")
            keys[key.strip()] = value.strip()
    return keys


def check(deb, debian_version):
    problems = []

    def expect(ok, text):
        if not ok:
            problems.append(text)

    fields = control_fields(deb)
    architecture = run("dpkg", "--print-architecture").strip()
    for name, expected in (("Package", "orlix-launcher"), ("Version", debian_version),
                           ("Architecture", architecture), ("Section", "games")):
        expect(fields[name] == expected, f"{name} is {fields[name]!r}, expected {expected!r}")
    expect(re.search(r"<[^@>\s]+@[^>\s]+>$", fields["Maintainer"]), f"Maintainer {fields['Maintainer']!r} has no address")
    expect(fields["Description"], "no Description")
    names = depends_names(fields["Depends"])
    for name in REQUIRED_DEPENDS:
        expect(name in names, f"Depends lacks {name}: {fields['Depends']!r}")
    expect(not [n for n in names if n.endswith("-dev")], f"Depends names development packages: {sorted(names)}")

    files = listed_files(deb)
    expect(files == EXPECTED_FILES, f"files beyond the expected: {sorted(files - EXPECTED_FILES)};"
                                    f" missing: {sorted(EXPECTED_FILES - files)}")

    with tempfile.TemporaryDirectory(prefix="orlix-deb-") as tmp:
        root = Path(tmp)
        run("dpkg-deb", "--extract", str(deb), str(root))
        launcher = root / LAUNCHER
        if launcher.exists():
            expect(launcher.read_bytes()[:4] == b"\x7fELF", "the launcher is no ELF executable")
            expect(launcher.stat().st_mode & 0o111 == 0o111, "the launcher is not executable by all")
            sections = run("readelf", "--section-headers", "--wide", str(launcher))
            expect(".symtab" not in sections and ".debug_info" not in sections, "the launcher is not stripped")
        entry = root / DESKTOP_ENTRY
        if entry.exists():
            validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
            expect(validated.returncode == 0 and not validated.stdout.strip(),
                   f"desktop-file-validate: {validated.stdout}{validated.stderr}")
            keys = desktop_entry(entry)
            for key, expected in (("Type", "Application"), ("Name", "Orlix Launcher"), ("Exec", "orlix-launcher"),
                                  ("Icon", "orlix-launcher"), ("Categories", "Game;"),
                                  ("StartupWMClass", "com.orlix.launcher")):
                expect(keys.get(key) == expected, f"desktop entry {key} is {keys.get(key)!r}, expected {expected!r}")
        for n in ICON_SIZES:
            icon = root / f"usr/share/icons/hicolor/{n}x{n}/apps/orlix-launcher.png"
            if icon.exists():
                expect(png_size(icon) == (n, n), f"{icon.relative_to(root)} is {png_size(icon)}")

    return fields, problems


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    deb, debian_version = Path(sys.argv[1]), sys.argv[2]
    fields, problems = check(deb, debian_version)
    print(f"{deb.name}: {deb.stat().st_size} bytes, {fields['Package']} {fields['Version']} {fields['Architecture']}")
    print(f"Depends: {fields['Depends']}")
    for problem in problems:
        print(f"FAILED: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
