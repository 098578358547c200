#!/usr/bin/env python3
"""Authenticode signatures for the launcher's Windows files, made with
Debian's osslsigncode (only options that its version 2.5 has): SHA-256
digests, an RFC 3161 time-stamp, the identity from a PKCS#12 file.

    authenticode.py sign FILE      signs FILE in place
    authenticode.py company FILE   prints the company name of FILE's version resource

The identity comes from the environment, so that no secret is ever on a
command line or in the repository:
  ORLIX_AUTHENTICODE_PKCS12         path of the PKCS#12 file (certificate, key, chain)
  ORLIX_AUTHENTICODE_PASSWORD_FILE  path of a file holding its password (read by
                                    osslsigncode -readpass and openssl -passin file:)
  ORLIX_AUTHENTICODE_TIMESTAMP_URL  the RFC 3161 time-stamping authority's URL

A file is signed only when its version resource names the certificate's
organisation (subject O) as its company: Windows shows the certificate's
name as the publisher, and a file claiming another maker would be a lie.
The release tool (tools/release/release.py) sets these for its Windows build;
the installer's script signs the uninstaller and the installer through this
program (!uninstfinalize, !finalize).
"""

import dataclasses
import os
import pathlib
import subprocess
import sys
import tempfile

PKCS12_VARIABLE = "ORLIX_AUTHENTICODE_PKCS12"
PASSWORD_FILE_VARIABLE = "ORLIX_AUTHENTICODE_PASSWORD_FILE"
TIMESTAMP_URL_VARIABLE = "ORLIX_AUTHENTICODE_TIMESTAMP_URL"
DESCRIPTION = "Orlix Launcher"


class SigningError(Exception):
    """A signature that must not be made, or could not be."""


@dataclasses.dataclass(frozen=True)
class Identity:
    pkcs12: pathlib.Path
    password_file: pathlib.Path
    timestamp_url: str


def identity_from_environment(environ=os.environ):
    """The identity the environment names, None when it names none; raises
    SigningError when it names one only in part or its files are missing."""
    values = {name: environ.get(name, "") for name in (PKCS12_VARIABLE, PASSWORD_FILE_VARIABLE, TIMESTAMP_URL_VARIABLE)}
    if not any(values.values()):
        return None
    missing = [name for name, value in values.items() if not value]
    if missing:
        raise SigningError(f"an Authenticode identity needs {', '.join(missing)} as well")
    identity = Identity(pathlib.Path(values[PKCS12_VARIABLE]), pathlib.Path(values[PASSWORD_FILE_VARIABLE]),
                        values[TIMESTAMP_URL_VARIABLE])
    for path in (identity.pkcs12, identity.password_file):
        if not path.is_file():
            raise SigningError(f"no file at {path}")
    if not identity.timestamp_url.lower().startswith(("http://", "https://")):
        raise SigningError(f"{TIMESTAMP_URL_VARIABLE} {identity.timestamp_url!r} is no http(s) URL")
    return identity


def environment(identity):
    """The environment variables that name IDENTITY, for the build that signs."""
    return {PKCS12_VARIABLE: str(identity.pkcs12.resolve()),
            PASSWORD_FILE_VARIABLE: str(identity.password_file.resolve()),
            TIMESTAMP_URL_VARIABLE: identity.timestamp_url}


def certificate_subject(identity):
    """The signing certificate's subject as (short name, value) pairs, in order."""
    certificate = subprocess.run(["openssl", "pkcs12", "-in", str(identity.pkcs12), "-nokeys", "-clcerts",
                                  "-passin", f"file:{identity.password_file}"], capture_output=True)
    if certificate.returncode != 0:
        raise SigningError(f"cannot read the certificate of {identity.pkcs12} (wrong password?)")
    subject = subprocess.run(["openssl", "x509", "-noout", "-subject", "-nameopt", "sep_multiline,sname,utf8"],
                             input=certificate.stdout, capture_output=True, check=True).stdout.decode()
    pairs = []
    for line in subject.splitlines()[1:]:
        name, _, value = line.strip().partition("=")
        pairs.append((name, value))
    return pairs


def certificate_organisation(identity):
    organisations = [value for name, value in certificate_subject(identity) if name == "O"]
    if not organisations:
        raise SigningError(f"the certificate of {identity.pkcs12} names no organisation (subject O)")
    return organisations[0]


def version_resource_string(data, key):
    """The value of KEY in a PE file's version resource (a String structure of
    its StringFileInfo: wLength, wValueLength, wType = 1, the key in UTF-16LE
    with its terminator, padding to 32 bits, the value), None if absent."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    while at >= 6:
        value_length = int.from_bytes(data[at - 4:at - 2], "little")
        value_type = int.from_bytes(data[at - 2:at], "little")
        if value_type == 1:
            start = (at + len(needle) + 3) & ~3
            value = data[start:start + 2 * value_length].decode("utf-16-le", errors="replace")
            return value.rstrip("\0")
        at = data.find(needle, at + 2)
    return None


def company_name(path):
    return version_resource_string(pathlib.Path(path).read_bytes(), "CompanyName")


def sign(path, identity):
    """Signs PATH in place; refuses a file whose version resource names another
    company than the certificate's organisation, and fails when the
    time-stamping authority does not answer."""
    path = pathlib.Path(path)
    organisation = certificate_organisation(identity)
    company = company_name(path)
    if company != organisation:
        raise SigningError(f"{path.name}: the version resource's company name {company!r} differs from the"
                           f" certificate's organisation {organisation!r}")
    with tempfile.TemporaryDirectory(dir=path.parent) as scratch:
        signed = pathlib.Path(scratch) / path.name
        result = subprocess.run(["osslsigncode", "sign", "-pkcs12", str(identity.pkcs12),
                                 "-readpass", str(identity.password_file), "-h", "sha256", "-n", DESCRIPTION,
                                 "-ts", identity.timestamp_url, "-in", str(path), "-out", str(signed)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise SigningError(f"osslsigncode could not sign {path.name}: {result.stdout}{result.stderr}".strip())
        os.replace(signed, path)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("sign", "company"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if argv[1] == "company":
            print(company_name(argv[2]) or "")
            return 0
        identity = identity_from_environment()
        if identity is None:
            raise SigningError(f"no Authenticode identity: set {PKCS12_VARIABLE}, {PASSWORD_FILE_VARIABLE} and"
                               f" {TIMESTAMP_URL_VARIABLE}")
        sign(argv[2], identity)
    except SigningError as error:
        print(f"authenticode: {error}", file=sys.stderr)
        return 1
    print(f"authenticode: signed {argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
