#!/usr/bin/env python3
"""Signs a launcher package with minisign and writes the update manifest that
announces it.

    tools/signing/sign_update.py --package FILE --version 0.2.0 \
        --url https://127.0.0.1:8445/Launcher-0.2.0 --platform linux-x86_64 \
        --manifest OUT/update.json [--notes TEXT] [--secret-key KEY] [--legacy]

The signature is written beside the package as FILE.minisig. Without
--secret-key the development key of this folder signs, which only local runs
trust. --platform may be repeated; without it the manifest names the package
for every platform through its top-level url and signature. With --platform
each key's signature carries the trusted comment "version:<v>\tplatform:<key>",
which the launcher checks against the manifest (no downgrade by a host that
pairs an old package with a new version); without it minisign's own comment
is kept and nothing guards against that.
"""

import argparse
import base64
import datetime
import json
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
DEV_SECRET_KEY = HERE / "dev-update-key.secret"


def release_comment(version: str, platform_key: str) -> str:
    """The trusted comment that binds a signature to one release for one
    platform: the launcher refuses the package under any other version."""
    return f"version:{version}\tplatform:{platform_key}"


def sign(package: pathlib.Path, secret_key: pathlib.Path, legacy: bool, trusted_comment: str = None) -> str:
    signature_file = package.with_name(package.name + ".minisig")
    command = ["minisign", "-S", "-s", str(secret_key), "-x", str(signature_file), "-m", str(package)]
    if legacy:
        command.insert(2, "-l")
    if trusted_comment is not None:
        command += ["-t", trusted_comment]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return base64.b64encode(signature_file.read_bytes()).decode("ascii")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--package", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--url", required=True, help="https URL the package will be served from")
    parser.add_argument("--manifest", required=True, type=pathlib.Path)
    parser.add_argument("--platform", action="append", default=[])
    parser.add_argument("--notes")
    parser.add_argument("--secret-key", type=pathlib.Path, default=DEV_SECRET_KEY)
    parser.add_argument("--legacy", action="store_true", help="sign the package itself rather than its BLAKE2b digest")
    args = parser.parse_args()

    if not args.url.lower().startswith("https://"):
        parser.error("--url must be an https URL: the launcher refuses anything else")

    manifest = {
        "version": args.version,
        "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    }
    if args.notes is not None:
        manifest["notes"] = args.notes
    if args.platform:
        # One signature per key, each naming its release and platform.
        manifest["platforms"] = {
            key: {"url": args.url,
                  "signature": sign(args.package, args.secret_key, args.legacy, release_comment(args.version, key))}
            for key in args.platform}
    else:
        # One package for every platform: minisign's own comment, which names
        # no release, so the launcher cannot refuse it as a downgrade.
        manifest.update({"url": args.url, "signature": sign(args.package, args.secret_key, args.legacy)})

    args.manifest.parent.mkdir(parents=True, exist_ok=True)
    args.manifest.write_text(json.dumps(manifest, indent=2) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
