#!/usr/bin/env python3
"""Test bench of the update engine: keys, packages and manifests made with the
publishing tool, served on 127.0.0.1 around one command.

    update_bench.py --tool PWLPUBLISH --installer EXE --wxs WXS --work DIR -- COMMAND [ARGS...]

DIR/keys holds a test key pair made for this run (test.keyblob is its public
half for the engine) and a second, untrusted key. DIR/sites holds one folder
per case, each with manifest.txt and packages (copies of the stand-in
installer):
  good      serial 5, alpha-2.0 (exits 0) and beta-3.0 (exits 3010)
  badsig    serial 6, signed with the untrusted key
  unsigned  the good manifest without its signature line
  old       serial 3, signed properly (a replay once 5 was seen)
  tampered  serial 6, signed properly, then one byte of alpha-2.0.exe changed
  reissued  serial 5 like good, signed properly, with other descriptions
  expired   serial 6, signed properly, expired on 2020-01-01
  otherfeed serial 6, signed properly, published for the feed keepmark-beta
  msi       serial 5, gamma-1.1 (a Windows Installer package built with wixl)
  large     serial 5 like good, alpha-2.0.exe 3 MB longer (random bytes appended)
Paths under /slow/ serve the same files in small pieces with pauses; under
/short/ a package (.exe) announces its whole size and ends halfway.
GET /_requests lists the paths asked for so far, one a line; GET
/_link?at=REL&to=REL makes a Unix symbolic link at DIR/REL (what Wine's own
calls cannot plant), /_link?at=REL removes one (Wine deletes its target). The command
finds the server's address in KM_PWL_SERVER, and a tinyproxy with Basic
authorization (the HTTP client's bench proxy) in KM_PWL_PROXY_PORT,
KM_PWL_PROXY_USER and KM_PWL_PROXY_PASSWORD.
"""
import argparse
import http.server
import os
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "httpclient", "tests"))
import serve as http_bench  # noqa: E402  (its tinyproxy)

SITES = ["good", "badsig", "unsigned", "old", "tampered", "reissued", "expired", "otherfeed", "large"]


def run(tool, *args, expect=0):
    quiet = subprocess.DEVNULL if expect else None  # an expected refusal need not be shown
    status = subprocess.call([sys.executable, tool] + list(args), stdout=subprocess.DEVNULL, stderr=quiet)
    if status != expect:
        raise SystemExit("update_bench: pwlpublish %s gave %d, expected %d" % (args[0], status, expect))


def make_msi_site(tool, wxs, folder, key):
    os.makedirs(folder)
    with open(os.path.join(folder, "gamma-readme.txt"), "w") as f:
        f.write("Keepmark test product gamma\n")
    status = subprocess.call(["wixl", "-o", os.path.join(folder, "gamma-1.1.msi"), wxs], cwd=folder)
    if status != 0:
        raise SystemExit("update_bench: wixl failed")
    with open(os.path.join(folder, "gamma-1.1.dist"), "w") as f:
        f.write("[Distribution]\nProduct=gamma\nInstalled=1.0\nVersion=1.1\nFile=gamma-1.1.msi\n"
                "Description=Gamma 1.1.\nArguments=/qn\n")
    run(tool, "build", folder, "--key", key, "--serial", "5")


def make_sites(tool, installer, wxs, work):
    keys = os.path.join(work, "keys")
    sites = os.path.join(work, "sites")
    for d in (keys, sites):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    test_key, other_key = os.path.join(keys, "test.pem"), os.path.join(keys, "other.pem")
    run(tool, "genkey", test_key, "--public", os.path.join(keys, "test.pub"), "--bits", "2048")
    run(tool, "export-key", test_key, "--blob", os.path.join(keys, "test.keyblob"))
    run(tool, "genkey", other_key, "--bits", "2048")
    for site in SITES:
        folder = os.path.join(sites, site)
        os.makedirs(folder)
        for name, product, installed, version, code in (("alpha-2.0", "alpha", "1.0-1.9.65535", "2.0", 0),
                                                        ("beta-3.0", "Beta", "2.0-2.9", "3.0", 3010)):
            shutil.copyfile(installer, os.path.join(folder, name + ".exe"))
            with open(os.path.join(folder, name + ".dist"), "w") as f:
                f.write("[Distribution]\nProduct=%s\nInstalled=%s\nVersion=%s\nFile=%s.exe\n"
                        "Description=%s brings %s up to %s%s.\nArguments=/exit=%d\n"
                        % (product, installed, version, name, name, product, version,
                           " (reissued)" if site == "reissued" else "", code))
        if site == "large":
            with open(os.path.join(folder, "alpha-2.0.exe"), "ab") as f:
                f.write(os.urandom(3 * 1024 * 1024))
    serials = {"good": 5, "badsig": 6, "unsigned": 5, "old": 3, "tampered": 6, "reissued": 5, "expired": 6,
               "otherfeed": 6, "large": 5}
    extra = {"expired": ["--expires", "2020-01-01T00:00:00Z"], "otherfeed": ["--feed", "keepmark-beta"]}
    for site in SITES:
        key = other_key if site == "badsig" else test_key
        run(tool, "build", os.path.join(sites, site), "--key", key, "--serial", str(serials[site]),
            *extra.get(site, []))
    run(tool, "check", os.path.join(sites, "good"), "--public", os.path.join(keys, "test.pub"))
    # The tool itself will not publish a manifest engines would refuse as a replay.
    run(tool, "build", os.path.join(sites, "good"), "--key", test_key, "--serial", "4", expect=1)
    run(tool, "check", os.path.join(sites, "badsig"), "--public", os.path.join(keys, "test.pub"), expect=1)
    manifest = os.path.join(sites, "unsigned", "manifest.txt")
    with open(manifest, "rb") as f:
        lines = f.read().split(b"\n")
    with open(manifest, "wb") as f:
        f.write(b"\n".join(l for l in lines if not l.startswith(b"signature ")))
    package = os.path.join(sites, "tampered", "alpha-2.0.exe")
    with open(package, "r+b") as f:
        f.seek(os.path.getsize(package) // 2)
        byte = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([byte[0] ^ 0x20]))
    run(tool, "check", os.path.join(sites, "tampered"), "--public", os.path.join(keys, "test.pub"), expect=1)
    make_msi_site(tool, wxs, os.path.join(sites, "msi"), test_key)
    return sites


def serve(sites, work=None):
    requests = []
    lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=sites, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            with lock:
                if self.path == "/_requests":
                    body = "".join(p + "\n" for p in requests).encode()
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                if self.path.startswith("/_link?") and work:
                    query = urllib.parse.parse_qs(self.path.split("?", 1)[1])
                    at = os.path.join(work, query["at"][0])
                    if os.path.islink(at):
                        os.unlink(at)
                    if "to" in query:
                        os.symlink(os.path.join(work, query["to"][0]), at)
                    self.send_response(200)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                requests.append(self.path)
            kind = next((k for k in ("slow", "short") if self.path.startswith("/%s/" % k)), None)
            if not kind:
                return super().do_GET()
            path = self.translate_path(self.path[len(kind) + 1:])
            if not os.path.isfile(path):
                return self.send_error(404)
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                if kind == "short":
                    self.wfile.write(data[:len(data) // 2] if path.endswith(".exe") else data)
                    return
                for i in range(0, len(data), 4096):
                    self.wfile.write(data[i:i + 4096])
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--wxs", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    server = serve(make_sites(args.tool, args.installer, os.path.abspath(args.wxs), args.work),
                   os.path.abspath(args.work))
    http_bench.die_with_parent()
    proxy_dir = os.path.join(args.work, "proxy")
    os.makedirs(proxy_dir, exist_ok=True)
    proxy, proxy_port = http_bench.start_tinyproxy(proxy_dir)
    env = dict(os.environ, KM_PWL_SERVER="http://127.0.0.1:%d" % server.server_address[1],
               KM_PWL_PROXY_PORT=str(proxy_port), KM_PWL_PROXY_USER=http_bench.PROXY_USER,
               KM_PWL_PROXY_PASSWORD=http_bench.PROXY_PASSWORD)
    try:
        return subprocess.call(command, env=env)
    finally:
        http_bench.stop_process(proxy)
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
