"""Checks the launcher's .deb before it is installed: its control fields, that
it declares Debian's libraries instead of carrying them, and that it holds
exactly the launcher, its desktop entry, its icons, its metainfo and Debian's
documents (nothing of the tests or tools), the documents compressed as Debian
wants them. lintian and appstreamcli judge the rest (stage 65 runs both).
Run: python3 tests/package/check_deb.py PACKAGE.deb DEBIAN_VERSION"""

import gzip
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
LAUNCHER = "usr/bin/orlix-launcher"
DESKTOP_ENTRY = "usr/share/applications/com.orlix.launcher.desktop"
METAINFO = "usr/share/metainfo/com.orlix.launcher.metainfo.xml"
COPYRIGHT = "usr/share/doc/orlix-launcher/copyright"
CHANGELOG = "usr/share/doc/orlix-launcher/changelog.gz"
MANUAL_PAGE = "usr/share/man/man1/orlix-launcher.1.gz"
LINTIAN_OVERRIDES = "usr/share/lintian/overrides/orlix-launcher"
EXPECTED_FILES = {LAUNCHER, DESKTOP_ENTRY, METAINFO, COPYRIGHT, CHANGELOG, MANUAL_PAGE, LINTIAN_OVERRIDES} | {
    f"usr/share/icons/hicolor/{n}x{n}/apps/orlix-launcher.png" for n in ICON_SIZES}
# Libraries the launcher links that Debian must provide.
REQUIRED_DEPENDS = ("libwebkit2gtk-4.1-0", "libsecret-1-0", "libcurl4", "libsodium23", "librsync2")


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


def gzip_problem(path):
    """What keeps PATH from being compressed as Debian wants (gzip -9n: no file
    name, no time, best compression), None when nothing does."""
    header = path.read_bytes()[:10]
    if header[:3] != b"\x1f\x8b\x08":
        return "is not gzip-compressed"
    if header[3] & 0x08:
        return "records a file name (gzip without -n)"
    if header[4:8] != b"\0\0\0\0":
        return "records a time (gzip without -n)"
    if header[8] != 2:
        return "is not compressed at the best level (gzip -9)"
    return None


def check(deb, debian_version):
    problems = []

    def expect(ok, text):
        if not ok:
            problems.append(text)

    fields = control_fields(deb)
    architecture = run("dpkg", "--print-architecture").strip()
    for name, expected in (("Package", "orlix-launcher"), ("Version", debian_version),
                           ("Architecture", architecture), ("Section", "net")):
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
        for name in (CHANGELOG, MANUAL_PAGE):
            if (root / name).exists():
                problem = gzip_problem(root / name)
                expect(problem is None, f"{name} {problem}")
        changelog = root / CHANGELOG
        if changelog.exists() and gzip_problem(changelog) is None:
            top = gzip.decompress(changelog.read_bytes()).decode().partition("\n")[0]
            expect(top.startswith(f"orlix-launcher ({debian_version}) "),
                   f"the changelog's latest entry is {top!r}, not for {debian_version}")
        metainfo = root / METAINFO
        if metainfo.exists():
            text = metainfo.read_text()
            expect("<id>com.orlix.launcher</id>" in text, "the metainfo's id is not the desktop entry's")
            expect('<launchable type="desktop-id">com.orlix.launcher.desktop</launchable>' in text,
                   "the metainfo does not launch the desktop entry")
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
