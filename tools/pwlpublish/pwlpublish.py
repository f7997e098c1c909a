#!/usr/bin/env python3
"""Publishing tool of the update server: keys, the signed manifest, checks.

    pwlpublish.py genkey PRIVATE.pem [--public PUBLIC.pem] [--bits 3072] [--passphrase-env VAR]
    pwlpublish.py export-key KEY.pem --blob OUT [--passphrase-env VAR]
    pwlpublish.py build FOLDER --key PRIVATE.pem [--serial N] [--feed NAME] [--days N | --expires TIME]
                  [--passphrase-env VAR]
    pwlpublish.py resign FOLDER --key PRIVATE.pem [--days N | --expires TIME] [--passphrase-env VAR]
    pwlpublish.py check FOLDER --public KEY.pem

build reads every NAME.dist in FOLDER (an INI file, section [Distribution]:
Product, Installed, Version, File, and optionally Url, Description,
Arguments), measures and hashes each package, and writes FOLDER/manifest.txt
signed with the private key (RSA PKCS #1 v1.5, SHA-256). The serial is one
more than that of the manifest already there unless --serial gives it (it
must be higher). The manifest names its feed (--feed, by default that of the
manifest already there, else "keepmark") and expires after --days (90) or at
--expires (YYYY-MM-DDTHH:MM:SSZ); engines refuse it a day after that.
resign publishes the manifest already there again, unchanged but for a new
serial and a new expiry, without a new release: run it well before expiry.
check verifies a published folder: signature, syntax, and every package's
size and SHA-256. The format is described in docs/update-manifest.md.

A release build is given the public half of the key as the CMake input
KM_RELEASE_PUBLIC_KEY (the PEM file genkey --public writes, or export-key's
blob); a build without it is a development build that trusts no manifest.
"""
import argparse
import base64
import calendar
import configparser
import hashlib
import os
import re
import struct
import sys
import time

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa

HEADER = "keepmark-update-manifest 2"
MANIFEST = "manifest.txt"
SAFE_NAME = re.compile(r"^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$")
MAX_SERIAL = 2 ** 63 - 1
FIELDS = ["product", "installed", "version", "size", "sha256", "url", "file", "description", "arguments"]


class Problem(Exception):
    pass


def passphrase(args):
    if getattr(args, "passphrase_env", None):
        value = os.environ.get(args.passphrase_env)
        if value is None:
            raise Problem("environment variable %s is not set" % args.passphrase_env)
        return value.encode()
    return None


def load_private(path, args):
    with open(path, "rb") as f:
        return serialization.load_pem_private_key(f.read(), password=passphrase(args))


def load_public(path, args=None):
    with open(path, "rb") as f:
        data = f.read()
    if b"PRIVATE KEY" in data:
        return serialization.load_pem_private_key(data, password=passphrase(args) if args else None).public_key()
    return serialization.load_pem_public_key(data)


def key_blob(public_key):
    """The CryptoAPI PUBLICKEYBLOB of an RSA public key (CALG_RSA_SIGN)."""
    numbers = public_key.public_numbers()
    bits = public_key.key_size
    if numbers.e >= 2 ** 32:
        raise Problem("public exponent too large for CryptoAPI")
    modulus = numbers.n.to_bytes(bits // 8, "little")
    return struct.pack("<BBHI", 6, 2, 0, 0x2400) + struct.pack("<4sII", b"RSA1", bits, numbers.e) + modulus


def cmd_genkey(args):
    key = rsa.generate_private_key(public_exponent=65537, key_size=args.bits)
    secret = passphrase(args)
    encryption = serialization.BestAvailableEncryption(secret) if secret else serialization.NoEncryption()
    fd = os.open(args.private, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, encryption))
    if args.public:
        with open(args.public, "wb") as f:
            f.write(key.public_key().public_bytes(serialization.Encoding.PEM,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo))


def cmd_export_key(args):
    with open(args.blob, "wb") as f:
        f.write(key_blob(load_public(args.key, args)))


def read_descriptions(folder):
    dists = []
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".dist"):
            continue
        name = entry[:-5]
        if not SAFE_NAME.match(name):
            raise Problem("%s: the name may hold letters, digits, '.', '_' and '-' only" % entry)
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(os.path.join(folder, entry), encoding="utf-8")
        if not parser.has_section("Distribution"):
            raise Problem("%s: no [Distribution] section" % entry)
        section = parser["Distribution"]
        d = {"name": name}
        for key in ("Product", "Installed", "Version", "File"):
            if not section.get(key, "").strip():
                raise Problem("%s: %s is missing" % (entry, key))
            d[key.lower()] = section[key].strip()
        for key in ("Url", "Description", "Arguments"):
            d[key.lower()] = section.get(key, "").strip()
        if not d["url"]:
            d["url"] = d["file"]
        # Every value is checked as the engine checks it when the manifest is
        # made (check_body); the file name first, since it is opened here.
        if not installer_name(d["file"]):
            raise Problem("%s: File must be a plain .msi or .exe name" % entry)
        path = os.path.join(folder, d["file"])
        if not os.path.isfile(path):
            raise Problem("%s: package %s not found" % (entry, d["file"]))
        with open(path, "rb") as f:
            content = f.read()
        d["size"] = str(len(content))
        d["sha256"] = hashlib.sha256(content).hexdigest()
        dists.append(d)
    return dists


def split_signed(text):
    """(body bytes, signature bytes or None)."""
    stripped = text[:-1] if text.endswith(b"\n") else text
    cut = stripped.rfind(b"\n")
    if cut < 0 or not stripped[cut + 1:].startswith(b"signature "):
        return text, None
    return text[:cut + 1], base64.b64decode(stripped[cut + 1 + len(b"signature "):].strip(b"\r"), validate=True)


class Refused(Problem):
    """A manifest the engine would refuse: the engine's reason and line."""

    def __init__(self, reason, line, detail=""):
        self.reason, self.line = reason, line
        where = " at line %d" % line if line else ""
        super().__init__("the engine would refuse it: %s%s%s" % (reason, where, ": " + detail if detail else ""))


MAX_LINE = 4096
MAX_DESCRIPTION = 2047
MAX_ARGUMENTS = 1024
MAX_SIZE = 0xFFFFFFFE  # 0xFFFFFFFF is "unknown"
MAX_DISTRIBUTIONS = 500
REQUIRED = ["product", "installed", "version", "size", "sha256", "url"]
KEY = re.compile(rb"^[a-z0-9-]+$")


def safe_name(value):
    return SAFE_NAME.match(value) is not None and value.isascii()


def installer_name(value):
    return safe_name(value) and len(value) >= 5 and value[-4:].lower() in (".msi", ".exe")


def unsigned(value, limit):
    if not re.fullmatch(r"(0|[1-9][0-9]*)", value):
        return None
    number = int(value)
    return number if number <= limit else None


def version_ok(value):
    parts = value.split(".")
    return 1 <= len(parts) <= 4 and all(re.fullmatch(r"[0-9]+", p) and int(p) <= 65535 for p in parts)


def version_key(value):
    parts = [int(p) for p in value.split(".")]
    return parts + [0] * (4 - len(parts))


def ranges_ok(value):
    if not value:
        return False
    for item in value.split(";"):
        if "-" not in item:
            if not version_ok(item):
                return False
            continue
        low, high = item.split("-", 1)
        if not low and not high:
            return False
        if (low and not version_ok(low)) or (high and not version_ok(high)):
            return False
        if low and high and version_key(high) < version_key(low):
            return False
    return True


def url_ok(value):
    if not value or len(value) > 1024 or any(c <= " " or c >= "\x7f" or c == "\\" for c in value):
        return False
    if value.startswith("http://"):
        return len(value) > 7
    return "://" not in value and not value.startswith("//")


FIELD_OK = {
    "product": safe_name,
    "installed": ranges_ok,
    "version": version_ok,
    "size": lambda v: unsigned(v, MAX_SIZE) is not None,
    "sha256": lambda v: re.fullmatch(r"[0-9a-fA-F]{64}", v) is not None,
    "url": url_ok,
    "file": installer_name,
    "description": lambda v: len(v) <= MAX_DESCRIPTION,
    "arguments": lambda v: len(v) <= MAX_ARGUMENTS,
}


def split_lines(body):
    """[(number, key, value)] as the engine splits a text; Refused otherwise."""
    lines = []
    number = 0
    rest = body
    while rest:
        number += 1
        end = rest.find(b"\n")
        if end < 0:
            raise Refused("line syntax", number)
        line, rest = rest[:end], rest[end + 1:]
        if line.endswith(b"\r"):
            line = line[:-1]
        if not line:
            continue
        blank = line.find(b" ")
        if len(line) > MAX_LINE or blank <= 0:
            raise Refused("line syntax", number)
        key, value = line[:blank], line[blank + 1:]
        if not KEY.match(key) or any(c < 0x20 or c == 0x7F for c in value):
            raise Refused("line syntax", number)
        lines.append((number, key.decode(), value))
    # The client shows these texts in its ANSI code page: only printable ASCII
    # means the same everywhere.
    for number, key, value in lines:
        if any(c > 0x7E for c in value):
            raise Refused("bad value", number, "text outside printable ASCII")
    return [(number, key, value.decode("ascii")) for number, key, value in lines]


def check_body(body):
    """The manifest's body read exactly as the engine reads it (core/manifest.cpp):
    {"serial", "feed", "expires", "dists"}, or Refused with the engine's reason."""
    lines = split_lines(body)
    if not lines or lines[0] != (1, "keepmark-update-manifest", "2"):
        raise Refused("not a version 2 update manifest", 1)
    line_of = lambda i: lines[i][0] if len(lines) > i else 0
    serial = unsigned(lines[1][2], MAX_SERIAL) if len(lines) > 1 and lines[1][1] == "serial" else None
    if not serial:
        raise Refused("serial missing or bad", line_of(1))
    if len(lines) < 3 or lines[2][1] != "feed" or not safe_name(lines[2][2]):
        raise Refused("feed missing or bad", line_of(2))
    if len(lines) < 4 or lines[3][1] != "expires":
        raise Refused("expiry missing or bad", line_of(3))
    expires = parse_time(lines[3][2], Refused("expiry missing or bad", lines[3][0]))
    dists, names, files = [], set(), set()
    current = None

    def close():
        if current is None:
            return
        for key in REQUIRED:
            if key not in current:
                raise Refused("distribution incomplete", current["line"], "%s: missing %s" % (current["name"], key))
        if "file" not in current:
            current["file"] = current["url"].split("?")[0].split("#")[0].rsplit("/", 1)[-1]
            if not installer_name(current["file"]):
                raise Refused("distribution incomplete", current["line"], "no installer file name in url")
        if current["file"].lower() in files:
            raise Refused("file name given twice", current["line"], current["file"])
        files.add(current["file"].lower())
        dists.append(current)

    for number, key, value in lines[4:]:
        if key == "distribution":
            close()
            if len(dists) >= MAX_DISTRIBUTIONS:
                raise Refused("too many distributions", number)
            if not safe_name(value):
                raise Refused("bad value", number, "distribution name")
            if value.lower() in names:
                raise Refused("distribution name given twice", number, value)
            names.add(value.lower())
            current = {"name": value, "line": number}
            continue
        if current is None or key not in FIELD_OK:
            raise Refused("unknown key", number, key)
        if key in current:
            raise Refused("key given twice", number, key)
        if not FIELD_OK[key](value):
            raise Refused("bad value", number, key)
        current[key] = value
    close()
    for d in dists:
        del d["line"]
    return {"serial": serial, "feed": lines[2][2], "expires": expires, "dists": dists}


def parse_time(text, problem=None):
    """Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", exactly so (years 1970 to 9999)."""
    problem = problem or Problem("%s is not a UTC time YYYY-MM-DDTHH:MM:SSZ" % text)
    if not re.fullmatch(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z", text):
        raise problem
    try:
        parsed = time.strptime(text, "%Y-%m-%dT%H:%M:%SZ")
    except ValueError:
        raise problem
    if parsed.tm_year < 1970 or parsed.tm_sec > 59:
        raise problem
    return calendar.timegm(parsed)


def format_time(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def expiry(args):
    if args.expires:
        return parse_time(args.expires)
    return int(time.time()) + int(args.days * 86400)


def published(folder):
    """The manifest already in folder, parsed, or None."""
    path = os.path.join(folder, MANIFEST)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        body, _ = split_signed(f.read())
    return check_body(body)


def write_signed(folder, manifest, args):
    out = [HEADER, "serial %d" % manifest["serial"], "feed " + manifest["feed"],
           "expires " + format_time(manifest["expires"])]
    for d in manifest["dists"]:
        out.append("distribution " + d["name"])
        for key in FIELDS:
            if d.get(key):
                out.append("%s %s" % (key, d[key]))
    body = ("\n".join(out) + "\n").encode("utf-8")
    # Nothing is signed that an engine would refuse.
    try:
        check_body(body)
    except Refused as refused:
        text = body.split(b"\n")[refused.line - 1].decode("utf-8", "replace") if refused.line else ""
        raise Problem("manifest line %d \"%s\": %s" % (refused.line, text[:80], refused))
    key = load_private(args.key, args)
    signature = key.sign(body, padding.PKCS1v15(), hashes.SHA256())
    temporary = os.path.join(folder, MANIFEST + ".new")
    with open(temporary, "wb") as f:
        f.write(body + b"signature " + base64.b64encode(signature) + b"\n")
    os.replace(temporary, os.path.join(folder, MANIFEST))
    print("manifest serial %d of feed %s with %d distribution(s), expires %s"
          % (manifest["serial"], manifest["feed"], len(manifest["dists"]), format_time(manifest["expires"])))


def next_serial(previous, wanted):
    """Serials strictly increase and stay within 2^63-1, as engines require."""
    last = previous["serial"] if previous else 0
    serial = wanted if wanted is not None else last + 1
    if serial <= last:
        raise Problem("serial %d is not above the published %d: engines would refuse it" % (serial, last))
    if serial < 1 or serial > MAX_SERIAL:
        raise Problem("serial %d is outside 1 to 2^63-1" % serial)
    return serial


def cmd_build(args):
    dists = read_descriptions(args.folder)
    previous = published(args.folder)
    feed = args.feed or (previous["feed"] if previous else "keepmark")
    manifest = {"serial": next_serial(previous, args.serial), "feed": feed, "expires": expiry(args), "dists": dists}
    write_signed(args.folder, manifest, args)


def cmd_resign(args):
    previous = published(args.folder)
    if previous is None:
        raise Problem("no manifest in %s to sign again" % args.folder)
    previous["serial"] = next_serial(previous, None)
    previous["expires"] = expiry(args)
    write_signed(args.folder, previous, args)


def cmd_check(args):
    with open(os.path.join(args.folder, MANIFEST), "rb") as f:
        text = f.read()
    body, signature = split_signed(text)
    if signature is None:
        raise Problem("the manifest is not signed")
    try:
        load_public(args.public).verify(signature, body, padding.PKCS1v15(), hashes.SHA256())
    except InvalidSignature:
        raise Problem("the signature does not verify with %s" % args.public)
    manifest = check_body(body)
    serial, dists = manifest["serial"], manifest["dists"]
    problems = []
    for d in dists:
        url = d.get("url", "")
        if "://" in url:
            continue  # hosted elsewhere; not in this folder
        path = os.path.join(args.folder, *url.split("?")[0].split("/"))
        if not os.path.isfile(path):
            problems.append("%s: %s is missing" % (d["name"], url))
            continue
        with open(path, "rb") as f:
            content = f.read()
        if str(len(content)) != d.get("size") or hashlib.sha256(content).hexdigest() != d.get("sha256", "").lower():
            problems.append("%s: %s does not match its size and SHA-256" % (d["name"], url))
    if problems:
        raise Problem("\n".join(problems))
    print("manifest serial %d: signature good, %d distribution(s) match" % (serial, len(dists)))


def add_expiry(parser):
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--days", type=float, default=90)
    group.add_argument("--expires")


def main(argv):
    parser = argparse.ArgumentParser(prog="pwlpublish.py", description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("genkey")
    p.add_argument("private")
    p.add_argument("--public")
    p.add_argument("--bits", type=int, default=3072)
    p.add_argument("--passphrase-env")
    p.set_defaults(run=cmd_genkey)
    p = sub.add_parser("export-key")
    p.add_argument("key")
    p.add_argument("--blob", required=True)
    p.add_argument("--passphrase-env")
    p.set_defaults(run=cmd_export_key)
    p = sub.add_parser("build")
    p.add_argument("folder")
    p.add_argument("--key", required=True)
    p.add_argument("--serial", type=int)
    p.add_argument("--feed")
    add_expiry(p)
    p.add_argument("--passphrase-env")
    p.set_defaults(run=cmd_build)
    p = sub.add_parser("resign")
    p.add_argument("folder")
    p.add_argument("--key", required=True)
    add_expiry(p)
    p.add_argument("--passphrase-env")
    p.set_defaults(run=cmd_resign)
    p = sub.add_parser("check")
    p.add_argument("folder")
    p.add_argument("--public", required=True)
    p.set_defaults(run=cmd_check)
    args = parser.parse_args(argv)
    try:
        args.run(args)
    except (Problem, OSError, ValueError) as e:
        print("pwlpublish: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
