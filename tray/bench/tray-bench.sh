#!/usr/bin/env bash
# kmtray's start-up and steady-state figures (a benchmark, not a test):
# stages kmtray.exe with its resource module and a product configuration,
# then runs traybench in the bench prefix. KM_BUILD selects the build tree.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
cmake --build "$WIN" --target kmtray trayrENU traybench dcftool >/dev/null
STAGE=$BUILD/tray-bench
rm -rf "$STAGE" && mkdir -p "$STAGE"
cp "$WIN/tray/kmtray.exe" "$WIN/external/trayr/trayrENU.dll" "$STAGE/"
printf '[All]\r\nName=Keepmark\r\n' > "$STAGE/pconfig.ini"
DCFTOOL=$(find "$BUILD/native" "$WIN" -name 'dcftool' -type f -perm -u+x 2>/dev/null | head -1)
if [ -n "$DCFTOOL" ]; then "$DCFTOOL" encode "$STAGE/pconfig.ini" "$STAGE/pconfig.dcf"; fi
exec "$ROOT/bench/session.sh" bash -c '
  "$0/bench/wine-run.sh" regsvr32 /s "$1/external/ovbtnctl/ovbtnctl.ocx" || true
  "$0/bench/wine-run.sh" reg add "HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All" /f >/dev/null
  "$0/bench/wine-run.sh" "$1/tray/bench/traybench.exe" "$2/kmtray.exe" 10' "$ROOT" "$WIN" "$STAGE"
