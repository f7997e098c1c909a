#!/usr/bin/env bash
# The main job: register the engine and the controls in the bench prefix,
# map a small generated demo volume as D:, let kmtray show its status window
# for it (a screenshot in build/run/kmtray.png), and print what kmscan
# reports for the same volume. With KM_RUN_INTERACTIVE=1 (./x run when
# $DISPLAY is set) kmtray stays on the display until it is exited from its
# tray menu.
set -uo pipefail
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$ROOT/bench/env.sh"
WIN=$BUILD/win
volume=$BUILD/demo/volume
python3 "$ROOT/bench/make-tree.py" "$volume" 300 30
for server in raredaro/raredaro.dll graph/graph.ocx gifreel/gifreel.ocx external/ovbtnctl/ovbtnctl.ocx; do
  "$ROOT/bench/wine-run.sh" regsvr32 /s "$WIN/$server" || { echo "run: registering $server failed" >&2; exit 1; }
done
rm -f "$volume/.made"
echo "Demo volume D: = $volume ($(find "$volume" -type f | wc -l) files)"
echo "(Wine reports the archive attribute as set on every file, so under Wine no file counts as backed up.)"
echo

# kmtray as installed: beside its resource module and product configuration,
# with its settings key and the monitor chosen, so no launch reminder asks.
stage=$BUILD/demo/kmtray
rm -rf "$stage" && mkdir -p "$stage" "$BUILD/run"
cp "$WIN/tray/kmtray.exe" "$WIN/external/trayr/trayrENU.dll" "$WIN/httpclient/ovhttp.dll" "$stage/"
printf '[All]\r\nName=Keepmark\r\n' > "$stage/pconfig.ini"
printf '[All]\r\nBannerDate=1/1/2005\r\n' > "$stage/banner.ini"
"$ROOT/bench/wine-run.sh" "$WIN/tools/dcftool/dcftool.exe" encode "$stage/pconfig.ini" "$stage/pconfig.dcf" >/dev/null
key='HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All'
"$ROOT/bench/wine-run.sh" reg add "$key" /f >/dev/null
"$ROOT/bench/wine-run.sh" reg add "$key" /v LaunchMode /t REG_BINARY /d 01000000 /f >/dev/null

shot=$BUILD/run/kmtray.png
report=$stage/kmDreport.txt
"$ROOT/bench/wine-run.sh" --drive "d:=$volume" "$stage/kmtray.exe" /n &
tray=$!
# The status window is complete once D:'s census has ended: kmtray writes
# the drive's report then.
for _ in $(seq 1 600); do [ -s "$report" ] && break; kill -0 $tray 2>/dev/null || break; sleep 0.5; done
if [ -s "$report" ]; then
  sleep 2  # the list and the graph paint
  # The threshold prompt in front of the window (D: is over the percent threshold) is answered first.
  xdotool key Return 2>/dev/null
  sleep 1
  import -window root -crop 800x600+0+0 +repage "$shot" && echo "kmtray's status window: $shot"
  echo
  echo "kmtray's report of D: ($report):"
  sed 's/\r$//' "$report"
else
  echo "run: kmtray wrote no report for D:" >&2
fi
echo

echo "kmscan's report of the same volume:"
"$ROOT/bench/wine-run.sh" --drive "d:=$volume" "$WIN/raredaro/kmscan/kmscan.exe" --force D: 2>/dev/null
code=$?
echo
case $code in
  0) echo "kmscan: no drive is over a threshold (exit 0)" ;;
  1) echo "kmscan: a drive is over a threshold and asks for a backup (exit 1)" ;;
  *) echo "kmscan: failed (exit $code)" ;;
esac

if [ -n "${KM_RUN_INTERACTIVE:-}" ]; then
  echo "kmtray runs on $DISPLAY; exit it from its tray menu."
  wait $tray
else
  "$ROOT/bench/wine-run.sh" "$stage/kmtray.exe" /x >/dev/null 2>&1
  wait $tray
fi
[ -s "$report" ] && [ $code -le 1 ]
