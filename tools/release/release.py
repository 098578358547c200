#!/usr/bin/env python3
"""Builds the launcher's release packages for one version, signs them and
writes the update manifest, ready to put on the update host.

    tools/release/release.py VERSION --base-url https://HOST/packages [--out DIR]
        [--notes TEXT] [--platform windows|linux ...]
        [--secret-key FILE] [--public-key FILE] [--development] [--cmake-define NAME=VALUE ...]

For each platform (both unless --platform narrows it) it configures a release
build of its own, build/release-<platform>, with ORLIX_VERSION=VERSION and the
public key compiled in, and builds the package:
  windows  Orlix-Launcher-setup-VERSION.exe (the installer) -> windows-x86_64-nsis
  linux    Orlix-Launcher-VERSION-amd64.deb, and the launcher's executable
           Orlix-Launcher-VERSION-linux-x86_64 -> linux-x86_64
Every file in DIR (default build/release/VERSION) gets a minisign signature
beside it (FILE.minisig), checked against the public key before the manifest
DIR/update.json names the manifest packages at BASE-URL/<file>.

The keys: --secret-key / --public-key, else the environment variables
ORLIX_RELEASE_SECRET_KEY / ORLIX_RELEASE_PUBLIC_KEY (paths of minisign key
files), else the development pair of tools/signing/, which only local runs
trust: a release signed with the development key (however its file is
written) is refused unless --development says it is meant for local tests.
Publisher keys are never kept in this repository. minisign asks for the
secret key's password when it has one.

--cmake-define passes settings to both builds, for example the service URLs
(ORLIX_UPDATE_URL=https://…) or, for tests under Wine, the WebView2 loader the
installer ships (ORLIX_INSTALLER_WEBVIEW2_LOADER=…).
"""

import argparse
import base64
import datetime
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "signing"))
import sign_update  # noqa: E402  (the signing helper beside the development keys)

DEV_PUBLIC_KEY = ROOT / "tools" / "signing" / "dev-update-key.pub"
SEMVER = re.compile(r"(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?")
PLATFORMS = ("windows", "linux")


def run(command, **options):
    print("+ " + " ".join(str(part) for part in command), flush=True)
    subprocess.run([str(part) for part in command], check=True, cwd=ROOT, **options)


def configure_and_build(preset, build_dir, version, public_key_text, defines, targets, env=None):
    # A fresh cache each time: a setting of an earlier run (a test's stand-in
    # WebView2 loader, other URLs) must never slip into a release.
    configure = ["cmake", "--fresh", "--preset", preset, "-B", build_dir, f"-DORLIX_VERSION={version}",
                 "-DORLIX_BUILD_TESTS=OFF", f"-DORLIX_UPDATE_PUBKEY={public_key_text}"]
    configure += [f"-D{define}" for define in defines]
    run(configure, env=env, stdout=subprocess.DEVNULL)
    run(["nice", "cmake", "--build", build_dir, "--target", *targets], env=env)


def build_windows(version, public_key_text, defines, out):
    prefix = subprocess.run([str(ROOT / "scripts" / "windows-libs.sh")], check=True, cwd=ROOT,
                            stdout=subprocess.PIPE, text=True).stdout.strip().splitlines()[-1]
    env = dict(os.environ, ORLIX_WINDOWS_PREFIX=prefix)
    build_dir = ROOT / "build" / "release-windows"
    configure_and_build("windows", build_dir, version, public_key_text, defines, ["installer"], env)
    installer = out / f"Orlix-Launcher-setup-{version}.exe"
    shutil.copyfile(build_dir / installer.name, installer)
    return {"windows-x86_64-nsis": installer}, [installer]


def build_linux(version, public_key_text, defines, out):
    build_dir = ROOT / "build" / "release-linux"
    configure_and_build("default", build_dir, version, public_key_text, defines, ["linux-package"])
    deb = out / f"Orlix-Launcher-{version}-amd64.deb"
    shutil.copyfile(build_dir / deb.name, deb)
    # The launcher replaces its own executable with this one; debug data stays here.
    executable = out / f"Orlix-Launcher-{version}-linux-x86_64"
    run(["strip", "-o", executable, build_dir / "bin" / "Launcher"])
    return {"linux-x86_64": executable}, [deb, executable]


def check_key_pair(secret_key, public_key):
    """Signs a probe with the secret key and verifies it with the public one,
    before any build: a pair that does not belong together would publish an
    update no launcher accepts."""
    with tempfile.TemporaryDirectory() as scratch:
        probe = pathlib.Path(scratch) / "key-pair-probe"
        probe.write_bytes(b"orlix release key pair probe\n")
        sign_update.sign(probe, secret_key, legacy=False)
        verified = subprocess.run(["minisign", "-V", "-q", "-p", str(public_key), "-m", str(probe)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return verified.returncode == 0


def key_bytes(public_key_file):
    """The key a minisign public key file holds (algorithm, key id, key), read
    as the launcher reads it: CRLF line ends and other comments change nothing."""
    for line in public_key_file.read_bytes().decode("ascii", "replace").splitlines():
        line = line.strip()
        if line and not line.startswith("untrusted comment:"):
            try:
                return base64.b64decode(line, validate=True)
            except ValueError:
                return None
    return None


def define_name(define):
    """The variable a -D definition sets: NAME=VALUE or NAME:TYPE=VALUE."""
    return define.split("=", 1)[0].split(":", 1)[0]


def refusal(args):
    """Why the release tool will not make this release, before it builds
    anything; None when it will."""
    if not SEMVER.fullmatch(args.version):
        return f"{args.version!r} is not a semantic version (major.minor.patch[-pre][+build])"
    if not args.base_url.lower().startswith("https://"):
        return "--base-url must be an https URL: the launcher refuses anything else"
    for define in args.cmake_define:
        if "=" not in define or define_name(define) in ("ORLIX_VERSION", "ORLIX_UPDATE_PUBKEY"):
            return f"--cmake-define {define!r}: NAME=VALUE, and not the version or the key (set by this tool)"
    for key in (args.secret_key, args.public_key):
        if not key.is_file():
            return f"no key file at {key}"
    if key_bytes(args.public_key) == key_bytes(DEV_PUBLIC_KEY) and not args.development:
        return ("the development key pair of tools/signing/ signs only local test releases: give the publisher's "
                "keys (--secret-key/--public-key or ORLIX_RELEASE_SECRET_KEY/ORLIX_RELEASE_PUBLIC_KEY), "
                "or --development for a local test release")
    if not check_key_pair(args.secret_key, args.public_key):
        return f"the secret key {args.secret_key} does not sign for the public key {args.public_key}"
    return None


def key_path(option, variable, default):
    if option:
        return pathlib.Path(option).resolve()
    if os.environ.get(variable):
        return pathlib.Path(os.environ[variable]).resolve()
    return default


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("version", help="semantic version of the release, compiled into the launcher")
    parser.add_argument("--base-url", required=True, help="https URL the packages will be served under")
    parser.add_argument("--out", type=pathlib.Path, help="where the packages go (default build/release/VERSION)")
    parser.add_argument("--notes", help="release notes for the manifest")
    parser.add_argument("--platform", action="append", choices=PLATFORMS, help="build only these (repeatable)")
    parser.add_argument("--secret-key", help="minisign secret key file (else $ORLIX_RELEASE_SECRET_KEY)")
    parser.add_argument("--public-key", help="its public key file (else $ORLIX_RELEASE_PUBLIC_KEY)")
    parser.add_argument("--cmake-define", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--development", action="store_true",
                        help="allow the development key pair (a release for local tests only)")
    args = parser.parse_args()
    args.secret_key = key_path(args.secret_key, "ORLIX_RELEASE_SECRET_KEY", sign_update.DEV_SECRET_KEY)
    args.public_key = key_path(args.public_key, "ORLIX_RELEASE_PUBLIC_KEY", DEV_PUBLIC_KEY)
    why_not = refusal(args)
    if why_not:
        parser.error(why_not)
    secret_key, public_key = args.secret_key, args.public_key
    # The compiled-in key: the base64 text of the whole public-key file.
    public_key_text = base64.b64encode(public_key.read_bytes()).decode("ascii")

    out = (args.out or ROOT / "build" / "release" / args.version).resolve()
    out.mkdir(parents=True, exist_ok=True)
    builders = {"windows": build_windows, "linux": build_linux}
    manifest_packages, files = {}, []
    for platform in args.platform or PLATFORMS:
        packages, built = builders[platform](args.version, public_key_text, args.cmake_define, out)
        manifest_packages.update(packages)
        files += built

    signatures = {}
    platform_of = {file: key for key, file in manifest_packages.items()}
    for file in files:
        comment = sign_update.release_comment(args.version, platform_of[file]) if file in platform_of else None
        signatures[file] = sign_update.sign(file, secret_key, legacy=False, trusted_comment=comment)
        run(["minisign", "-V", "-q", "-p", public_key, "-m", file])

    base_url = args.base_url.rstrip("/")
    manifest = {
        "version": args.version,
        "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "platforms": {key: {"url": f"{base_url}/{file.name}", "signature": signatures[file]}
                      for key, file in manifest_packages.items()},
    }
    if args.notes is not None:
        manifest["notes"] = args.notes
    (out / "update.json").write_text(json.dumps(manifest, indent=2) + "\n", encoding="utf-8")

    print(f"release {args.version} in {out}:")
    for file in sorted(out.iterdir()):
        print(f"  {file.name}")
    print(f"Put the files on the update host under {base_url}/ and update.json at its endpoint.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
