#!/usr/bin/env python3
"""Serves FOLDER on 127.0.0.1 (a free port) around one command, with the
update tests' static server:

    serve_folder.py FOLDER -- COMMAND [ARGS...]

Paths under /slow/ serve the same files in small pieces with pauses; GET
/_requests lists the paths asked for so far. The command finds the server's
address in KM_SETUP_SERVER; the script exits with the command's status.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "external", "pwlsrv", "tests"))
import update_bench  # noqa: E402


def main(argv):
    if len(argv) < 3 or argv[1] != "--":
        sys.stderr.write("usage: serve_folder.py FOLDER -- COMMAND [ARGS...]\n")
        return 2
    folder = os.path.abspath(argv[0])
    os.makedirs(folder, exist_ok=True)
    server = update_bench.serve(folder)
    update_bench.http_bench.die_with_parent()
    env = dict(os.environ, KM_SETUP_SERVER="http://127.0.0.1:%d" % server.server_address[1])
    try:
        return subprocess.call(argv[2:], env=env)
    finally:
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
