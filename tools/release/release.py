#!/usr/bin/env python3
"""Builds the launcher's release packages for one version, signs them and
writes the update manifest, ready to put on the update host.

    tools/release/release.py VERSION --base-url https://HOST/packages [--out DIR]
        [--notes TEXT] [--platform windows|linux ...]
        [--secret-key FILE] [--public-key FILE] [--content-key FILE] [--development]
        [--cmake-define NAME=VALUE ...]
        [--timestamp-url URL] [--unsigned]
    tools/release/release.py VERSION --base-url https://HOST/packages --publish STORE
        [--out DIR] [--public-key FILE] [--dry-run]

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
trust: a release signed with the development key (however its file is
written) is refused unless --development says it is meant for local tests.
Publisher keys are never kept in this repository. minisign asks for the
secret key's password when it has one.

The launcher checks the content store's catalogue against the studio's
content key, compiled in as ORLIX_CONTENT_PUBKEY: --content-key (the public
key file of the key orlix-publish signs with), else ORLIX_RELEASE_CONTENT_PUBLIC_KEY,
else the development content key of tools/signing/, which is refused unless
--development, as the development update key is.

Windows files carry an Authenticode signature first (tools/signing/authenticode.py):
Launcher.exe, the uninstaller and the installer, with the PKCS#12 file named by
ORLIX_AUTHENTICODE_PKCS12, its password in the file ORLIX_AUTHENTICODE_PASSWORD_FILE
names, and an RFC 3161 time-stamp from --timestamp-url (else
ORLIX_AUTHENTICODE_TIMESTAMP_URL); minisign then signs the signed bytes. The
tool refuses a Windows release without that identity unless --unsigned is
given, and refuses a certificate whose organisation is not the company name
the launcher's version resource carries. The summary at the end says which.

--publish STORE builds nothing: it publishes the release already in DIR to the
store, a directory or s3://bucket/prefix (tools/release/publish.py, with
`orlix-publish upload`): every package and signature first, each checked
against the public key before and against its bytes after, then update.json
at the store's root, so a failure leaves the live manifest as it was and a
re-run goes on where it stopped. A published package is never replaced.
--dry-run prints what it would upload.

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
sys.path.insert(0, str(ROOT / "tools" / "release"))
import authenticode  # noqa: E402  (Authenticode signing of the Windows files)
import publish  # noqa: E402  (publishing a built release in order)
import sign_update  # noqa: E402  (the signing helper beside the development keys)
import summary  # noqa: E402  (the release summary, beside this file)

DEV_PUBLIC_KEY = ROOT / "tools" / "signing" / "dev-update-key.pub"
DEV_CONTENT_PUBLIC_KEY = ROOT / "tools" / "signing" / "dev-content-key.pub"
# Set by this tool alone: what --cmake-define may not name.
OWN_DEFINES = ("ORLIX_VERSION", "ORLIX_UPDATE_PUBKEY", "ORLIX_CONTENT_PUBKEY", "ORLIX_AUTHENTICODE")
SEMVER = re.compile(r"(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?")
PLATFORMS = ("windows", "linux")
# Each release build sits at the depth below the checkout of the test build of
# its platform (build/, build/windows/): the compile cache keys sources by
# their path relative to the build directory, so only then does a release
# after the tests reuse their objects instead of compiling everything again.
RELEASE_BUILD_DIRS = {"windows": ROOT / "build" / "release-windows", "linux": ROOT / "build-release-linux"}


def source_date_epoch():
    """SOURCE_DATE_EPOCH for the builds: the environment's, else the time of
    the commit being built, so that two builds of one commit date their files
    (package entries, the changelog, archives) alike."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return os.environ["SOURCE_DATE_EPOCH"]
    commit_time = subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=ROOT, capture_output=True, text=True)
    return commit_time.stdout.strip() if commit_time.returncode == 0 and commit_time.stdout.strip() else None


def run(command, **options):
    print("+ " + " ".join(str(part) for part in command), flush=True)
    subprocess.run([str(part) for part in command], check=True, cwd=ROOT, **options)


def configure_and_build(preset, build_dir, version, public_key_text, defines, targets, env=None):
    # A fresh cache each time: a setting of an earlier run (a test's stand-in
    # WebView2 loader, other URLs) must never slip into a release. The
    # content key comes with the defines (see main).
    configure = ["cmake", "--fresh", "--preset", preset, "-B", build_dir, f"-DORLIX_VERSION={version}",
                 "-DORLIX_BUILD_TESTS=OFF", f"-DORLIX_UPDATE_PUBKEY={public_key_text}"]
    configure += [f"-D{define}" for define in defines]
    run(configure, env=env, stdout=subprocess.DEVNULL)
    run(["nice", "cmake", "--build", build_dir, "--target", *targets], env=env)


def build_windows(version, public_key_text, defines, out, identity):
    prefix = subprocess.run([str(ROOT / "scripts" / "windows-libs.sh")], check=True, cwd=ROOT,
                            stdout=subprocess.PIPE, text=True).stdout.strip().splitlines()[-1]
    env = dict(os.environ, ORLIX_WINDOWS_PREFIX=prefix)
    build_dir = RELEASE_BUILD_DIRS["windows"]
    installer_name = f"Orlix-Launcher-setup-{version}.exe"
    signed_launcher = build_dir / "authenticode" / "Launcher.exe"
    # What a release signs is made anew: a file of an earlier run may carry
    # another signature, or none.
    for stale in (build_dir / installer_name, signed_launcher):
        stale.unlink(missing_ok=True)
    defines = defines + [f"ORLIX_AUTHENTICODE={'ON' if identity else 'OFF'}"]
    if identity:
        env.update(authenticode.environment(identity))
    configure_and_build("windows", build_dir, version, public_key_text, defines, ["installer"], env)
    installer = out / installer_name
    shutil.copyfile(build_dir / installer_name, installer)
    signed = {installer.name: installer, "Launcher.exe (inside the installer)": signed_launcher} if identity else None
    return {"windows-x86_64-nsis": installer}, [installer], signed


def authenticode_identity(parser, args, platforms):
    """The Authenticode identity of a release for Windows, checked before any
    build; None for --unsigned or a release without Windows."""
    if "windows" not in platforms or args.unsigned:
        return None
    environ = dict(os.environ)
    if args.timestamp_url:
        environ[authenticode.TIMESTAMP_URL_VARIABLE] = args.timestamp_url
    try:
        identity = authenticode.identity_from_environment(environ)
        if identity is None:
            parser.error(f"no Authenticode signing identity ({authenticode.PKCS12_VARIABLE},"
                         f" {authenticode.PASSWORD_FILE_VARIABLE}, a time-stamp URL): give one, or --unsigned"
                         " for a release that Windows shows as from an unknown publisher")
        organisation = authenticode.certificate_organisation(identity)
    except authenticode.SigningError as error:
        parser.error(str(error))
    company = launcher_company_name()
    if company != organisation:
        parser.error(f"the certificate's organisation {organisation!r} is not the company name {company!r}"
                     " of the launcher's version resource")
    return identity


def launcher_company_name():
    """The CompanyName the launcher's version resource is built with."""
    resource = (ROOT / "src" / "resources" / "windows" / "launcher.rc.in").read_text(encoding="utf-8")
    found = re.search(r'VALUE\s+"CompanyName",\s*"([^"]*)"', resource)
    return found.group(1) if found else None


def build_linux(version, public_key_text, defines, out):
    build_dir = RELEASE_BUILD_DIRS["linux"]
    configure_and_build("default", build_dir, version, public_key_text, defines, ["linux-package"])
    deb = out / f"Orlix-Launcher-{version}-amd64.deb"
    shutil.copyfile(build_dir / deb.name, deb)
    # The launcher replaces its own executable with this one; debug data stays here.
    executable = out / f"Orlix-Launcher-{version}-linux-x86_64"
    run(["strip", "-o", executable, build_dir / "bin" / "Launcher"])
    return {"linux-x86_64": executable}, [deb, executable], None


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
        if "=" not in define or define_name(define) in OWN_DEFINES:
            return (f"--cmake-define {define!r}: NAME=VALUE, and not the version, the key or the signing"
                    " (set by this tool)")
    for key in (args.secret_key, args.public_key):
        if not key.is_file():
            return f"no key file at {key}"
    if key_bytes(args.public_key) == key_bytes(DEV_PUBLIC_KEY) and not args.development:
        return ("the development key pair of tools/signing/ signs only local test releases: give the publisher's "
                "keys (--secret-key/--public-key or ORLIX_RELEASE_SECRET_KEY/ORLIX_RELEASE_PUBLIC_KEY), "
                "or --development for a local test release")
    if not check_key_pair(args.secret_key, args.public_key):
        return f"the secret key {args.secret_key} does not sign for the public key {args.public_key}"
    if not args.content_key.is_file():
        return f"no content key file at {args.content_key}"
    content_key = key_bytes(args.content_key)
    if content_key is None or len(content_key) != 42 or content_key[:2] != b"Ed":
        return f"the content key {args.content_key} is not a minisign public key file"
    if content_key == key_bytes(DEV_CONTENT_PUBLIC_KEY) and not args.development:
        return ("the development content key of tools/signing/ signs only local content stores: give the studio's"
                " content public key (--content-key or ORLIX_RELEASE_CONTENT_PUBLIC_KEY), or --development for a"
                " local test release")
    return None


def key_path(option, variable, default):
    if option:
        return pathlib.Path(option).resolve()
    if os.environ.get(variable):
        return pathlib.Path(os.environ[variable]).resolve()
    return default


def publish_release(args, out):
    public_key = key_path(args.public_key, "ORLIX_RELEASE_PUBLIC_KEY", DEV_PUBLIC_KEY)
    location = args.publish if args.publish.startswith("s3://") else pathlib.Path(args.publish).resolve()
    try:
        store = publish.ToolStore(location)
        print(f"{'dry run: ' if args.dry_run else ''}publishing {out} to {store.location}, update.json last:")
        publish.upload(out, args.base_url, store, public_key, dry_run=args.dry_run)
    except publish.PublishError as error:
        print(f"release.py: not published: {error}; update.json at the store is unchanged", file=sys.stderr)
        return 1
    print("published" if not args.dry_run else "nothing was uploaded (--dry-run)")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("version", help="semantic version of the release, compiled into the launcher")
    parser.add_argument("--base-url", required=True, help="https URL the packages will be served under")
    parser.add_argument("--out", type=pathlib.Path, help="where the packages go (default build/release/VERSION)")
    parser.add_argument("--notes", help="release notes for the manifest")
    parser.add_argument("--platform", action="append", choices=PLATFORMS, help="build only these (repeatable)")
    parser.add_argument("--secret-key", help="minisign secret key file (else $ORLIX_RELEASE_SECRET_KEY)")
    parser.add_argument("--public-key", help="its public key file (else $ORLIX_RELEASE_PUBLIC_KEY)")
    parser.add_argument("--content-key", help="public key file of the studio's content signing key, compiled in"
                                              " (else $ORLIX_RELEASE_CONTENT_PUBLIC_KEY)")
    parser.add_argument("--cmake-define", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--development", action="store_true",
                        help="allow the development key pair (a release for local tests only)")
    parser.add_argument("--timestamp-url", help="RFC 3161 time-stamping authority for the Authenticode signatures"
                                                " (else $ORLIX_AUTHENTICODE_TIMESTAMP_URL)")
    parser.add_argument("--unsigned", action="store_true",
                        help="make the Windows files without an Authenticode signature (the summary says so)")
    parser.add_argument("--publish", metavar="STORE", help="publish the release already in --out's directory to"
                                                          " this store (a directory or s3://bucket/prefix)"
                                                          " instead of building")
    parser.add_argument("--dry-run", action="store_true", help="with --publish: print what would be uploaded")
    args = parser.parse_args()

    out = (args.out or ROOT / "build" / "release" / args.version).resolve()
    if args.dry_run and not args.publish:
        parser.error("--dry-run goes with --publish")
    if args.publish:
        if not SEMVER.fullmatch(args.version):
            parser.error(f"{args.version!r} is not a semantic version (major.minor.patch[-pre][+build])")
        if not args.base_url.lower().startswith("https://"):
            parser.error("--base-url must be an https URL: the launcher refuses anything else")
        return publish_release(args, out)
    args.secret_key = key_path(args.secret_key, "ORLIX_RELEASE_SECRET_KEY", sign_update.DEV_SECRET_KEY)
    args.public_key = key_path(args.public_key, "ORLIX_RELEASE_PUBLIC_KEY", DEV_PUBLIC_KEY)
    args.content_key = key_path(args.content_key, "ORLIX_RELEASE_CONTENT_PUBLIC_KEY", DEV_CONTENT_PUBLIC_KEY)
    why_not = refusal(args)
    if why_not:
        parser.error(why_not)
    secret_key, public_key = args.secret_key, args.public_key
    platforms = args.platform or PLATFORMS
    identity = authenticode_identity(parser, args, platforms)
    # The compiled-in key: the base64 text of the whole public-key file.
    public_key_text = base64.b64encode(public_key.read_bytes()).decode("ascii")
    content_key_text = base64.b64encode(args.content_key.read_bytes()).decode("ascii")
    defines = args.cmake_define + [f"ORLIX_CONTENT_PUBKEY={content_key_text}"]

    epoch = source_date_epoch()
    if epoch:
        os.environ["SOURCE_DATE_EPOCH"] = epoch
    out.mkdir(parents=True, exist_ok=True)
    manifest_packages, files, authenticode_signed = {}, [], None
    for platform in platforms:
        if platform == "windows":
            packages, built, authenticode_signed = build_windows(args.version, public_key_text, defines, out, identity)
        else:
            packages, built, _ = build_linux(args.version, public_key_text, defines, out)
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

    if "windows" in platforms and identity is None:
        authenticode_signed = "unsigned"
    text = summary.render(args.version, out, public_key, authenticode_signed, out / "update.json", args.content_key)
    (out / summary.SUMMARY_NAME).write_text(text, encoding="utf-8")
    print(f"\nrelease {args.version} in {out} (this summary is also in {summary.SUMMARY_NAME}):\n")
    print(text)
    print(f"Publish them (packages under {base_url}/, update.json last): tools/release/release.py {args.version}"
          f" --base-url {base_url} --out {out} --publish STORE")
    return 0


if __name__ == "__main__":
    sys.exit(main())
