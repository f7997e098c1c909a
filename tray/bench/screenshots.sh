#!/usr/bin/env bash
# Screenshots of kmtray, for looking at (nothing checks them), in OUT_FOLDER:
#   status.png            the status window over two drives once their census is
#                         complete: D: with files, all unprotected, over the
#                         percent threshold; E: empty, under it
#   options.png configure.png about.png region.png
#                         the dialogs, opened from the running kmtray
#   menu.png              its open tray menu
#   launch_reminder.png   the question a first manual start asks
# in the language LANG (default ENU) of a built trayrLANG.dll:
#   tray/bench/screenshots.sh OUT_FOLDER [LANG]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
OUT=$(realpath -m "${1:?output folder}")
mkdir -p "$OUT"
SHOT_LANG=${2:-ENU}
cmake --build "$WIN" --target kmtray tray_ovhttp_dll trayrENU "trayr$SHOT_LANG" traybench ovbtnctl raredaro graph gifreel dcftool kmanswer >/dev/null
STAGE=$BUILD/tray-shots
rm -rf "$STAGE" && mkdir -p "$STAGE/volume-d/Documents" "$STAGE/volume-e"
cp "$WIN/tray/kmtray.exe" "$WIN/tray/ovhttp.dll" "$WIN/external/trayr/trayrENU.dll" \
   "$WIN/external/trayr/trayr$SHOT_LANG.dll" "$ROOT/package/Rgnurls.ini" "$STAGE/"
printf '[All]\r\nName=Keepmark\r\n' > "$STAGE/pconfig.ini"
printf '[All]\r\nBannerDate=1/1/2005\r\n' > "$STAGE/banner.ini"
printf 'read me\r\n' > "$STAGE/volume-d/readme.txt"
head -c 3145728 /dev/zero > "$STAGE/volume-d/Documents/letter.doc"
head -c 1536 /dev/zero > "$STAGE/volume-d/Documents/notes.txt"
export STAGE OUT WIN SHOT_LANG
exec "$ROOT/bench/session.sh" bash -c '
  run() { "$ROOT/bench/wine-run.sh" "$@"; }
  bench() { run "$WIN/tray/traybench.exe" "$@"; }
  shot() { sleep "${2:-2}"; import -window root "$OUT/$1.png"; }
  settings="HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All"
  run "$WIN/tools/dcftool/dcftool.exe" encode "$STAGE/pconfig.ini" "$STAGE/pconfig.dcf"
  # The engine registered afresh: its records cleared, its thresholds the defaults.
  for server in raredaro/raredaro.dll graph/graph.ocx gifreel/gifreel.ocx external/ovbtnctl/ovbtnctl.ocx; do
    run regsvr32 /s "$WIN/$server"
  done
  run reg add "$settings" /f >/dev/null
  run reg delete "$settings" /v HideBanner /f >/dev/null 2>&1 || true
  run reg add "$settings" /v LaunchMode /t REG_BINARY /d 01000000 /f >/dev/null
  run reg add "$settings" /v BuildLang /d "$SHOT_LANG" /f >/dev/null

  run --drive d:="$STAGE/volume-d" --drive e:="$STAGE/volume-e" "$STAGE/kmtray.exe" /n & pid=$!
  # The census of a drive is complete once its report is written (beside kmtray here).
  for _ in $(seq 1 600); do
    [ -s "$STAGE/kmDreport.txt" ] && [ -s "$STAGE/kmEreport.txt" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  [ -s "$STAGE/kmDreport.txt" ] || echo "screenshots: no census of D: came" >&2
  # D: over the threshold: the prompt is answered (OK: the window shows) before the picture.
  run "$WIN/bench/runner/kmanswer.exe" kmtray.exe 1 20000 >/dev/null || true
  shot status
  for dialog in options:1053:2 configure:32781:2 about:32773:1 region:1007:2; do
    IFS=: read -r name command close <<<"$dialog"
    bench --command "$command"
    shot "$name"
    bench --close "$close" || true
    sleep 1
  done
  xdotool mousemove 700 500
  bench --menu
  shot menu
  xdotool key Escape
  sleep 1
  bench --exit || true
  wait $pid || true

  # A manual start with no launch mode chosen asks first.
  run reg delete "$settings" /v LaunchMode /f >/dev/null 2>&1 || true
  run "$STAGE/kmtray.exe" & pid=$!
  shot launch_reminder 5
  bench --close 2 || true
  sleep 1
  bench --exit || true
  wait $pid || true
'
