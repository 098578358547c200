"""The package check must catch a faulty package: each case rebuilds the good
package with one fault and expects check_deb to name it.
Run: python3 tests/package/check_deb_faults.py PACKAGE.deb DEBIAN_VERSION"""

import gzip
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from check_deb import CHANGELOG, COPYRIGHT, ICON_SIZES, MANUAL_PAGE, METAINFO, check

REPO = Path(__file__).resolve().parents[2]
UNSTRIPPED = REPO / "build" / "bin" / "Launcher"


def control(tree):
    return tree / "DEBIAN" / "control"


def set_field(name, value):
    def change(tree):
        text = control(tree).read_text()
        control(tree).write_text(re.sub(rf"^{name}: .*$", f"{name}: {value}", text, flags=re.M))
    return change


def drop_depends(package):
    def change(tree):
        text = control(tree).read_text()
        depends = re.search(r"^Depends: (.*)$", text, flags=re.M).group(1)
        kept = ", ".join(c for c in depends.split(", ") if not c.startswith(package + " ") and c != package)
        control(tree).write_text(text.replace(depends, kept))
    return change


def add_file(path, source=None):
    def change(tree):
        target = tree / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if source:
            shutil.copy(source, target)
        else:
            target.write_text("extra\n")
    return change


def remove_file(path):
    return lambda tree: (tree / path).unlink()


def replace_file(path, source):
    return lambda tree: shutil.copy(source, tree / path)


def edit_desktop_entry(old, new):
    def change(tree):
        entry = tree / "usr/share/applications/com.orlix.launcher.desktop"
        entry.write_text(entry.read_text().replace(old, new))
    return change


def recompress(path, level=9, mtime=0, edit=lambda text: text):
    """PATH's gzip member made again: at LEVEL, with MTIME in its header (0 is
    none), its text changed by EDIT."""
    def change(tree):
        target = tree / path
        text = edit(gzip.decompress(target.read_bytes()).decode())
        target.write_bytes(gzip.compress(text.encode(), compresslevel=level, mtime=mtime))
    return change


def edit_file(path, old, new):
    def change(tree):
        target = tree / path
        target.write_text(target.read_text().replace(old, new))
    return change


def icon(n):
    return f"usr/share/icons/hicolor/{n}x{n}/apps/orlix-launcher.png"


def swap_icons(a, b):
    def change(tree):
        first, second = tree / icon(a), tree / icon(b)
        data = first.read_bytes()
        first.write_bytes(second.read_bytes())
        second.write_bytes(data)
    return change


# (what is wrong, how the package is changed, text the check must report);
# the good package rebuilt the same way must pass.
CASES = [
    ("another package name", set_field("Package", "orlix"), "Package is 'orlix'"),
    ("another version", set_field("Version", "0.0.1"), "Version is '0.0.1'"),
    ("another section", set_field("Section", "misc"), "Section is 'misc'"),
    ("no maintainer address", set_field("Maintainer", "Somebody"), "has no address"),
    ("WebKitGTK not declared", drop_depends("libwebkit2gtk-4.1-0"), "Depends lacks libwebkit2gtk-4.1-0"),
    ("Secret Service library not declared", drop_depends("libsecret-1-0"), "Depends lacks libsecret-1-0"),
    ("the delta codec's library not declared", drop_depends("librsync2"), "Depends lacks librsync2"),
    ("a development package declared", set_field("Depends", "libwebkit2gtk-4.1-dev, libsecret-1-0, libcurl4, libsodium23, librsync2"),
     "development packages"),
    ("a tool carried along", add_file("usr/bin/orlix-invoke"), "files beyond the expected: ['usr/bin/orlix-invoke']"),
    ("a library carried along", add_file("usr/lib/orlix/libsecret-1.so.0"), "usr/lib/orlix/libsecret-1.so.0"),
    ("an icon missing", remove_file(icon(64)), f"missing: ['{icon(64)}']"),
    ("icons in each other's places", swap_icons(16, 24), f"{icon(16)} is (24, 24)"),
    ("the launcher unstripped", replace_file("usr/bin/orlix-launcher", UNSTRIPPED), "the launcher is not stripped"),
    ("the desktop entry starts something else", edit_desktop_entry("Exec=orlix-launcher", "Exec=Launcher"),
     "desktop entry Exec is 'Launcher'"),
    ("the desktop entry not matching the window", edit_desktop_entry("StartupWMClass=com.orlix.launcher\n", ""),
     "desktop entry StartupWMClass is None"),
    ("the desktop entry invalid", edit_desktop_entry("Type=Application", "Type=Program"), "desktop-file-validate"),
    ("no copyright file", remove_file(COPYRIGHT), f"missing: ['{COPYRIGHT}']"),
    ("the changelog compressed with a time", recompress(CHANGELOG, mtime=1_700_000_000), "records a time"),
    ("the manual page compressed at a low level", recompress(MANUAL_PAGE, level=1), "not compressed at the best level"),
    ("the changelog's latest entry for another version",
     recompress(CHANGELOG, edit=lambda text: re.sub(r"^orlix-launcher \([^)]*\)", "orlix-launcher (0.0.1)", text)),
     "latest entry is 'orlix-launcher (0.0.1)"),
    ("the metainfo under another id than the desktop entry's",
     edit_file(METAINFO, "<id>com.orlix.launcher</id>", "<id>com.orlix.Launcher</id>"), "the metainfo's id"),
]


def main():
    deb, debian_version = Path(sys.argv[1]), sys.argv[2]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="orlix-deb-faults-") as tmp:
        good = Path(tmp) / "good"
        subprocess.run(["dpkg-deb", "--raw-extract", str(deb), str(good)], check=True)
        for what, change, expected in [("nothing (the good package rebuilt)", lambda tree: None, None)] + CASES:
            tree = Path(tmp) / "tree"
            shutil.copytree(good, tree, symlinks=True)
            change(tree)
            faulty = Path(tmp) / "faulty.deb"
            subprocess.run(["dpkg-deb", "-Znone", "--root-owner-group", "--build", str(tree), str(faulty)],
                           check=True, stdout=subprocess.DEVNULL)
            _, problems = check(faulty, debian_version)
            if (not problems) if expected is None else any(expected in p for p in problems):
                print(f"  ok  {what}")
            else:
                failed += 1
                print(f"FAILED: {what}: expected a problem with {expected!r}, got {problems}")
            shutil.rmtree(tree)
            faulty.unlink()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
