"""Publishing a release made by release.py: its packages and their signatures
go to the store first, each checked after it landed, and the manifest
(update.json, at the store's root) last, so a launcher never reads a manifest
whose packages are not there yet.

The store here is a directory laid out as the update host serves it: the
manifest at its root, the packages under the path of --base-url
(https://HOST/packages -> STORE/packages/). A published package is never
replaced: the same bytes already there count as published (a re-run after a
failure goes on from where it stopped), other bytes stop the run before the
manifest is touched. Once the studio's publishing tool uploads to its stores,
DirectoryStore gives way to `orlix-publish upload --store S … --last
update.json` with this same order.
"""

import hashlib
import json
import os
import pathlib
import subprocess
import tempfile
import urllib.parse


class PublishError(Exception):
    """A release that must not go out, or a store that did not take it."""


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class DirectoryStore:
    """A directory as the store. put_new creates a file and fails rather than
    replace one; put_last replaces the manifest in one step (rename)."""

    def __init__(self, root):
        self.root = pathlib.Path(root)

    def describe(self, name):
        return str(self.root / name)

    def existing_sha256(self, name):
        target = self.root / name
        return sha256(target) if target.is_file() else None

    def put_new(self, name, source):
        target = self.root / name
        target.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.NamedTemporaryFile(dir=target.parent, prefix=".upload-", delete=False) as staged:
            with open(source, "rb") as data:
                for block in iter(lambda: data.read(1 << 20), b""):
                    staged.write(block)
            staged.flush()
            os.fchmod(staged.fileno(), 0o644)  # served to everyone: not the temporary file's 0600
            os.fsync(staged.fileno())
        try:
            os.link(staged.name, target)  # fails when the name exists: never over a published file
        except FileExistsError:
            raise PublishError(f"{self.describe(name)} appeared while publishing; not replaced") from None
        finally:
            os.unlink(staged.name)

    def put_last(self, name, source):
        target = self.root / name
        with tempfile.NamedTemporaryFile(dir=self.root, prefix=".upload-", delete=False) as staged:
            staged.write(pathlib.Path(source).read_bytes())
            staged.flush()
            os.fchmod(staged.fileno(), 0o644)
            os.fsync(staged.fileno())
        os.replace(staged.name, target)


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


def publish(out, base_url, store, public_key, dry_run=False, say=print):
    """Publishes the release in OUT to STORE in order; raises PublishError
    before the manifest is touched when any package cannot go out."""
    files, manifest_path = release_files(out, base_url)
    check_signatures(files, public_key)
    prefix = package_prefix(base_url)
    verb = "would upload" if dry_run else "uploaded"
    for path in files:
        name = prefix + path.name
        local = sha256(path)
        published = store.existing_sha256(name)
        if published == local:
            say(f"  already published {store.describe(name)} (same bytes)")
            continue
        if published is not None:
            raise PublishError(f"{store.describe(name)} is already published with other bytes; a published"
                               " package is never replaced (release under a new version)")
        if not dry_run:
            store.put_new(name, path)
            if store.existing_sha256(name) != local:
                raise PublishError(f"{store.describe(name)} does not hold what was uploaded")
        say(f"  {verb} {store.describe(name)} ({path.stat().st_size} bytes, sha256 {local})")
    if store.existing_sha256("update.json") == sha256(manifest_path):
        say(f"  already published {store.describe('update.json')} (same bytes)")
    elif dry_run:
        say(f"  would replace {store.describe('update.json')} last")
    else:
        store.put_last("update.json", manifest_path)
        if store.existing_sha256("update.json") != sha256(manifest_path):
            raise PublishError(f"{store.describe('update.json')} does not hold what was uploaded")
        say(f"  replaced {store.describe('update.json')} last")
