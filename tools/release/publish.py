"""Publishing a release made by release.py: its packages and their signatures
go to the store first, each checked after it landed, and the manifest
(update.json, at the store's root) last, so a launcher never reads a manifest
whose packages are not there yet.

The upload itself is the studio's publishing tool's: `orlix-publish upload
--store STORE --prefix P <packages and .minisig files> --last update.json`
(build/bin/orlix-publish, or ORLIX_PUBLISH_TOOL), to a directory laid out as
the update host serves it or to s3://bucket/prefix (tools/publish/README.md). The packages go under the path of --base-url (https://HOST/packages ->
STORE/packages/). A published package is never replaced: the same bytes
already there count as published (a re-run after a failure goes on from where
it stopped), other bytes stop the run before the manifest is touched, and the
manifest is replaced only over the one the run read at its start.
"""

import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import urllib.parse


class PublishError(Exception):
    """A release that must not go out, or a store that did not take it."""


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class ToolStore:
    """A store as orlix-publish reaches it: a directory or s3://bucket/prefix."""

    def __init__(self, location, tool=None):
        self.location = str(location)
        self.tool = tool or publishing_tool()

    def describe(self, name):
        return f"{self.location.rstrip('/')}/{name}"


def publishing_tool():
    """orlix-publish: ORLIX_PUBLISH_TOOL, else the build's, else the one on PATH."""
    if os.environ.get("ORLIX_PUBLISH_TOOL"):
        return os.environ["ORLIX_PUBLISH_TOOL"]
    built = pathlib.Path(__file__).resolve().parents[2] / "build" / "bin" / "orlix-publish"
    if built.is_file():
        return str(built)
    found = shutil.which("orlix-publish")
    if found:
        return found
    raise PublishError("orlix-publish is not built (cmake --build build --target orlix-publish) and not on PATH")


def release_files(out, base_url):
    """The files of the release in OUT to publish (every package and its
    signature; not the manifest or the summary) and the manifest, after
    checking that the manifest names packages of this release at BASE_URL."""
    manifest_path = out / "update.json"
    if not manifest_path.is_file():
        raise PublishError(f"no release in {out}: update.json is missing (build it first)")
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    base = base_url.rstrip("/")
    for key, entry in manifest.get("platforms", {}).items():
        name = entry["url"].rsplit("/", 1)[-1]
        if entry["url"] != f"{base}/{name}":
            raise PublishError(f"update.json's {key} package is at {entry['url']}, not under --base-url {base}/")
        if not (out / name).is_file():
            raise PublishError(f"update.json names {name}, which is not in {out}")
    packages = sorted(path for path in out.iterdir()
                      if path.is_file() and not path.name.endswith(".minisig")
                      and path.name not in ("update.json", "SUMMARY.txt"))
    files = []
    for package in packages:
        signature = package.with_name(package.name + ".minisig")
        if not signature.is_file():
            raise PublishError(f"{package.name} has no signature beside it")
        files += [package, signature]
    return files, manifest_path


def check_signatures(files, public_key):
    for path in files:
        if path.name.endswith(".minisig"):
            continue
        verified = subprocess.run(["minisign", "-V", "-q", "-p", str(public_key), "-m", str(path)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if verified.returncode != 0:
            raise PublishError(f"{path.name}: its signature does not verify with {public_key}")


def package_prefix(base_url):
    """Where the packages of BASE_URL lie below the store's root."""
    path = urllib.parse.urlsplit(base_url).path.strip("/")
    return f"{path}/" if path else ""


def upload(out, base_url, store, public_key, dry_run=False, say=print):
    """Publishes the release in OUT to STORE (a ToolStore) with orlix-publish
    upload; raises PublishError when the tool refuses or fails, the manifest
    then as it was."""
    files, manifest_path = release_files(out, base_url)
    check_signatures(files, public_key)
    prefix = package_prefix(base_url)
    if dry_run:
        for path in files:
            say(f"  would upload {store.describe(prefix + path.name)} ({path.stat().st_size} bytes,"
                f" sha256 {sha256(path)})")
        say(f"  would replace {store.describe('update.json')} last")
        return
    command = [store.tool, "upload", "--store", store.location, "--prefix", prefix or "",
               *map(str, files), "--last", str(manifest_path), "--json"]
    ran = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    sizes = {prefix + path.name: path for path in files}
    problem = None
    for line in ran.stdout.splitlines():
        try:
            step = json.loads(line)
        except json.JSONDecodeError:
            continue
        name = step.get("name", "")
        if step.get("step") == "publish":
            if step.get("result") == "created":
                path = sizes[name]
                say(f"  uploaded {store.describe(name)} ({path.stat().st_size} bytes, sha256 {sha256(path)})")
            else:
                say(f"  already published {store.describe(name)} (same bytes)")
        elif step.get("step") == "last":
            if step.get("result") == "already there":
                say(f"  already published {store.describe(name)} (same bytes)")
            else:
                say(f"  replaced {store.describe(name)} last")
        elif step.get("step") == "refused":
            problem = step.get("reason")
        elif step.get("step") == "done" and step.get("exit") != 0:
            problem = problem or step.get("text")
    if ran.returncode != 0:
        raise PublishError(problem or ran.stderr.strip() or f"orlix-publish upload ended with {ran.returncode}")
