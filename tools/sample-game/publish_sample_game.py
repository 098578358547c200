#!/usr/bin/env python3
"""Publishes the sample game into a content store with orlix-publish.

  publish_sample_game.py STORE [--pad-kib N] [--game-exe FILE] [--publish-tool PATH] [--unsigned]

Writes the build folders of make_sample_game.py --build-folders into a
temporary directory and pushes them as the studio would: 1.0.0 as the base,
then 1.1.0 and 1.2.0 as patches. STORE is created when missing; a store that
already holds these versions with the same content is left as it is (each push
is then a no-op). The tool's output is shown only when a push fails, and the
script then exits with the tool's status.

  --pad-kib, --game-exe  as for make_sample_game.py
  --publish-tool PATH    the orlix-publish to run (default build/bin/orlix-publish)
  --unsigned             publish without signing the catalogues

The catalogues are signed with the key ORLIX_PUBLISH_SIGNING_KEY names, else
with the development content key tools/signing/dev-content-key.secret, which
launchers given its public key (ORLIX_CONTENT_PUBKEY, as the development
services print it) accept, and nothing outside this machine trusts.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
PUSHES = (("1.0.0", ["--base"]), ("1.1.0", []), ("1.2.0", []))
DEV_CONTENT_KEY = REPO / "tools" / "signing" / "dev-content-key.secret"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("store", type=Path)
    parser.add_argument("--pad-kib", default="1024")
    parser.add_argument("--game-exe", type=Path)
    parser.add_argument("--publish-tool", type=Path, default=REPO / "build" / "bin" / "orlix-publish")
    parser.add_argument("--unsigned", action="store_true")
    args = parser.parse_args()
    if not args.publish_tool.is_file():
        parser.error(f"{args.publish_tool} is not built (cmake --build build --target orlix-publish)")

    with tempfile.TemporaryDirectory(prefix="orlix-sample-builds-") as builds:
        make = [sys.executable, str(HERE / "make_sample_game.py"), "--build-folders", builds, "--pad-kib", args.pad_kib]
        if args.game_exe:
            make += ["--game-exe", str(args.game_exe)]
        subprocess.run(make, check=True, stdout=subprocess.DEVNULL)
        args.store.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ)
        if args.unsigned:
            env.pop("ORLIX_PUBLISH_SIGNING_KEY", None)
        else:
            env.setdefault("ORLIX_PUBLISH_SIGNING_KEY", str(DEV_CONTENT_KEY))
        for version, extra in PUSHES:
            push = [str(args.publish_tool), "push", "--store", str(args.store),
                    "--build", str(Path(builds) / version), "--version", version, *extra]
            if args.unsigned:
                push.append("--unsigned")
            done = subprocess.run(push, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env)
            if done.returncode != 0:
                sys.stderr.write(done.stdout + done.stderr)
                sys.stderr.write(f"publishing the sample game {version} failed (exit {done.returncode})\n")
                sys.exit(done.returncode)
    print(f"sample game published to {args.store}")


if __name__ == "__main__":
    main()
