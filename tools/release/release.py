#!/usr/bin/env python3
"""Builds the launcher's release packages for one version, signs them and
writes the update manifest, ready to put on the update host.

    tools/release/release.py VERSION --base-url https://HOST/packages [--out DIR]
        [--notes TEXT] [--platform windows|linux ...]
        [--secret-key FILE] [--public-key FILE] [--cmake-define NAME=VALUE ...]

For each platform (both unless --platform narrows it) it configures a release
build of its own (build/release-windows, build-release-linux) with
ORLIX_VERSION=VERSION and the public key compiled in, and builds the package:
  windows  Orlix-Launcher-setup-VERSION.exe (the installer) -> windows-x86_64-nsis
  linux    Orlix-Launcher-VERSION-amd64.deb, and the launcher's executable
           Orlix-Launcher-VERSION-linux-x86_64 -> linux-x86_64
Every file in DIR (default build/release/VERSION) gets a minisign signature
beside it (FILE.minisig), checked against the public key before the manifest
DIR/update.json names the manifest packages at BASE-URL/<file>.

The keys: --secret-key / --public-key, else the environment variables
ORLIX_RELEASE_SECRET_KEY / ORLIX_RELEASE_PUBLIC_KEY (paths of minisign key
files), else the development pair of tools/signing/, which only local runs
trust. Publisher keys are never kept in this repository. minisign asks for the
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
# Each release build sits at the depth below the checkout of the test build of
# its platform (build/, build/windows/): the compile cache keys sources by
# their path relative to the build directory, so only then does a release
# after the tests reuse their objects instead of compiling everything again.
RELEASE_BUILD_DIRS = {"windows": ROOT / "build" / "release-windows", "linux": ROOT / "build-release-linux"}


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
    build_dir = RELEASE_BUILD_DIRS["windows"]
    configure_and_build("windows", build_dir, version, public_key_text, defines, ["installer"], env)
    installer = out / f"Orlix-Launcher-setup-{version}.exe"
    shutil.copyfile(build_dir / installer.name, installer)
    return {"windows-x86_64-nsis": installer}, [installer]


def build_linux(version, public_key_text, defines, out):
    build_dir = RELEASE_BUILD_DIRS["linux"]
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
    args = parser.parse_args()

    if not SEMVER.fullmatch(args.version):
        parser.error(f"{args.version!r} is not a semantic version (major.minor.patch[-pre][+build])")
    if not args.base_url.lower().startswith("https://"):
        parser.error("--base-url must be an https URL: the launcher refuses anything else")
    for define in args.cmake_define:
        if "=" not in define or define.split("=", 1)[0] in ("ORLIX_VERSION", "ORLIX_UPDATE_PUBKEY"):
            parser.error(f"--cmake-define {define!r}: NAME=VALUE, and not the version or the key (set by this tool)")
    secret_key = key_path(args.secret_key, "ORLIX_RELEASE_SECRET_KEY", sign_update.DEV_SECRET_KEY)
    public_key = key_path(args.public_key, "ORLIX_RELEASE_PUBLIC_KEY", DEV_PUBLIC_KEY)
    for key in (secret_key, public_key):
        if not key.is_file():
            parser.error(f"no key file at {key}")
    if not check_key_pair(secret_key, public_key):
        parser.error(f"the secret key {secret_key} does not sign for the public key {public_key}")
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
    for file in files:
        signatures[file] = sign_update.sign(file, secret_key, legacy=False)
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
