#!/usr/bin/env bash
# Screenshots of kmtray's status window and its open tray menu, for looking
# at: OUT/status.png and OUT/menu.png.
#   tray/bench/screenshots.sh OUT_FOLDER
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
OUT=$(realpath -m "${1:?output folder}")
mkdir -p "$OUT"
cmake --build "$WIN" --target kmtray trayrENU traybench ovbtnctl >/dev/null
STAGE=$BUILD/tray-shots
rm -rf "$STAGE" && mkdir -p "$STAGE"
cp "$WIN/tray/kmtray.exe" "$WIN/external/trayr/trayrENU.dll" "$STAGE/"
printf '[All]\r\nName=Keepmark\r\n' > "$STAGE/pconfig.ini"
printf '[All]\r\nBannerDate=1/1/2005\r\n' > "$STAGE/banner.ini"
export STAGE OUT WIN
exec "$ROOT/bench/session.sh" bash -c '
  run() { "$ROOT/bench/wine-run.sh" "$@"; }
  run "$WIN/tools/dcftool/dcftool.exe" encode "$STAGE/pconfig.ini" "$STAGE/pconfig.dcf"
  run regsvr32 /s "$WIN/external/ovbtnctl/ovbtnctl.ocx"
  run reg add "HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All" /f >/dev/null
  run reg delete "HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All" /v HideBanner /f >/dev/null 2>&1 || true
  run "$STAGE/kmtray.exe" /n & pid=$!
  sleep 6
  import -window root "$OUT/status.png"
  xdotool mousemove 700 500
  run "$WIN/tray/traybench.exe" --menu
  sleep 2
  import -window root "$OUT/menu.png"
  xdotool key Escape
  sleep 1
  run "$WIN/tray/traybench.exe" --exit || true
  wait $pid || true
'
