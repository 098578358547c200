"""The release summary a release manager pastes into the announcement: the
version, every file with its size and SHA-256, who signed what (the minisign
key id, the Authenticode subject and time-stamp) and the manifest's platform
keys."""

import base64
import hashlib
import json
import re
import subprocess


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def minisign_key_id(public_key):
    """The key id minisign prints: the 8 bytes after the algorithm in the
    key's base64 line, as a little-endian number in upper-case hex."""
    lines = public_key.read_text(encoding="utf-8").splitlines()
    key = base64.b64decode(lines[1].strip())
    return key[2:10][::-1].hex().upper()


def authenticode_signature(path):
    """(subject, time-stamp) of PATH's Authenticode signature as osslsigncode
    reads them, None when it carries none. The chain is not judged here (the
    release tool has no trust store for it); the tests verify it against
    their CA."""
    result = subprocess.run(["osslsigncode", "verify", "-in", str(path)], capture_output=True, text=True)
    output = result.stdout + result.stderr
    subject = re.search(r"Signer's certificate:.*?Subject:\s*(.+?)\s*$", output, re.S | re.M)
    if not subject:
        return None
    timestamp = re.search(r"Timestamp time:\s*(.+?)\s*$", output, re.M)
    return subject.group(1), timestamp.group(1) if timestamp else "none"


SUMMARY_NAME = "SUMMARY.txt"


def render(version, out, public_key, authenticode, manifest_path, content_key=None):
    """The summary as text. AUTHENTICODE maps each signed file's name to its
    path (files inside the installer too); it is "unsigned" for a Windows
    release made with --unsigned and None for a release without Windows."""
    lines = [f"Orlix Launcher {version}", "", "Files:"]
    files = sorted(path for path in out.iterdir() if path.is_file() and path.name != SUMMARY_NAME)
    width = max((len(path.name) for path in files), default=0)
    for path in files:
        lines.append(f"  {path.name:<{width}}  {path.stat().st_size:>10} bytes  sha256 {sha256(path)}")
    lines += ["", "Signatures:", f"  minisign key id {minisign_key_id(public_key)} (every file, .minisig beside it)"]
    if content_key is not None:
        lines.append(f"  content store key id {minisign_key_id(content_key)} (compiled in: the launcher checks the"
                     " content store's catalogue with it)")
    if authenticode == "unsigned":
        lines.append("  Authenticode: NONE -- built with --unsigned; Windows names no publisher for it")
    elif authenticode is not None:
        for name, path in authenticode.items():
            signature = authenticode_signature(path)
            if signature is None:
                lines.append(f"  Authenticode {name}: NOT SIGNED")
            else:
                lines.append(f"  Authenticode {name}: {signature[0]}, time-stamped {signature[1]}")
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    lines += ["", "Manifest (update.json):", f"  version {manifest['version']}, published {manifest['pub_date']}"]
    for key, entry in sorted(manifest["platforms"].items()):
        lines.append(f"  {key}: {entry['url']}")
    return "\n".join(lines) + "\n"
