#!/usr/bin/env bash
# kmtray's start-up and steady-state figures (a benchmark, not a test):
# stages kmtray.exe with its resource module and a product configuration,
# then runs traybench in the bench prefix: start to tray icon (median of 10,
# warm prefix), private bytes, handles and GDI/USER objects after start and
# after 1,000 flashing cycles with repaints, CPU while idle for 60 s.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
cmake --build "$WIN" --target kmtray trayrENU traybench ovbtnctl dcftool >/dev/null
STAGE=$BUILD/tray-bench
rm -rf "$STAGE" && mkdir -p "$STAGE"
cp "$WIN/tray/kmtray.exe" "$WIN/external/trayr/trayrENU.dll" "$STAGE/"
printf '[All]\r\nName=Keepmark\r\n' > "$STAGE/pconfig.ini"
export STAGE WIN
exec "$ROOT/bench/session.sh" bash -c '
  run() { "$ROOT/bench/wine-run.sh" "$@"; }
  run "$WIN/tools/dcftool/dcftool.exe" encode "$STAGE/pconfig.ini" "$STAGE/pconfig.dcf"
  run regsvr32 /s "$WIN/external/ovbtnctl/ovbtnctl.ocx"
  run reg add "HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All" /f >/dev/null
  run "$STAGE/kmtray.exe" /x >/dev/null 2>&1 || true   # warm the prefix once
  run "$WIN/tray/traybench.exe" "$STAGE/kmtray.exe" 10
'
