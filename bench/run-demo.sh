#!/usr/bin/env bash
# The main job: Keepmark as a user gets it. In a fresh copy of a clean
# prefix made by the bench's recipe, setup.exe /qn installs the package from build/package
# (./x package makes it); a small generated demo volume is mapped as the
# fixed drive D:; the installed kmtray (found through the App Paths entry the
# package wrote) opens its status window ("/n"), and once D:'s census is
# complete the window is saved to build/run/kmtray.png and kmtray's report of
# D: is printed beside kmscan's report of the same volume. kmtray is then ended
# with "/x". With KM_RUN_INTERACTIVE=1 (./x run when $DISPLAY is set) kmtray
# stays on the display until it is exited from its tray menu. The prefix copy
# is removed at the end. Every program runs with the bench's archive-bit
# emulation, and 70 % of D:'s files have their archive bit cleared first.
set -uo pipefail
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export ROOT
. "$ROOT/bench/env.sh"
WIN=$BUILD/win
package=$BUILD/package
out=$BUILD/run

if [ -z "${KM_RUN_PREFIX:-}" ]; then
  [ -f "$package/setup.exe" ] && [ -f "$package/keepmark.msi" ] ||
    { echo "run: no package in $package (./x package makes it)" >&2; exit 1; }
  # The bench prefix carries what the tests registered and wrote; a user's
  # Windows has none of it. A prefix of the same recipe that nothing ever
  # ran in is made once (remade when the recipe changes), and copied.
  pristine=$BUILD/pristine
  env -u KM_WINEPREFIX BUILD="$pristine" "$ROOT/bench/prefix.sh" || { echo "run: no clean prefix" >&2; exit 1; }
  . "$ROOT/bench/throwaway-prefix.sh"
  throwaway_prefix "$out/prefix" "$pristine/wine/prefix" || exit 1
  KM_RUN_PREFIX=$WINEPREFIX "$ROOT/bench/session.sh" "${BASH_SOURCE[0]}"
  exit $?
fi

# ---- inside the session, on the fresh prefix ----
prefix=$KM_RUN_PREFIX
drive_c=$prefix/drive_c
run() { "$ROOT/bench/wine-run.sh" "$@"; }
# Wine processes of this prefix whose command line names PROGRAM.
processes_of() {
  local pid
  for pid in $(pgrep -f "$1" 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
}

echo "Installing Keepmark: setup.exe /qn from $package (fresh prefix $prefix)"
start=$(date +%s.%N)
OVSETUP=LOG run "$package/setup.exe" /qn
code=$?
seconds=$(echo "$(date +%s.%N) - $start" | bc)
if [ $code != 0 ]; then
  echo "run: setup.exe /qn failed (exit $code); the end of its log:" >&2
  tr -d '\r' <"$drive_c/SETUP.LOG" 2>/dev/null | tail -20 >&2
  exit 1
fi
printf 'setup.exe /qn: exit 0 after %.1f s\n' "$seconds"

# Setup starts kmtray "/r" at the end, as at logon. On a first start it
# only notes the launch delay and ends; the run waits for that.
for _ in $(seq 1 120); do [ -z "$(processes_of kmtray.exe)" ] && break; sleep 0.5; done

app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\KMTRAY.EXE'
kmtray=$(run reg query "$app_paths" /ve 2>/dev/null | tr -d '\r' |
         sed -n 's/^ *(Default) *REG_SZ *//p' | head -1)
[ -n "$kmtray" ] || { echo "run: the package wrote no App Paths entry for kmtray" >&2; exit 1; }
echo "Installed kmtray: $kmtray"

# The user has chosen the monitor (what the launch reminder asks).
run reg add 'HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All' /v LaunchMode /t REG_BINARY /d 01000000 /f >/dev/null

volume=$BUILD/demo/volume
python3 "$ROOT/bench/make-tree.py" "$volume" 300 30
rm -f "$volume/.made"
# Mapped for the whole run, so kmscan's run cannot unmap it under kmtray.
ln -sfn "$(realpath "$volume")" "$prefix/dosdevices/d:"
echo "Demo volume D: = $volume ($(find "$volume" -type f | wc -l) files)"
# Wine keeps no archive bit; the bench's emulation does, for every program
# this run starts: 70 % of D:'s files are "backed up" before kmtray starts.
export KM_ARCHIVE_EMU=1 KM_ARCHIVE_STATE_FILE=$out/archive-state
rm -f "$KM_ARCHIVE_STATE_FILE"
echo "Backed up beforehand (archive bit cleared, bench emulation): $(run "$WIN/bench/archive_emu/kmattrib.exe" -a --percent 70 'D:\' | tr -d '\r')"
echo

shot=$out/kmtray.png
rm -f "$shot" "$out/kmDreport.txt"
run "$kmtray" /n &
tray=$!
# The census of D: is complete once kmtray has written D:'s report: in the
# user's application data, or beside kmtray where it may write there.
install_dir=$(dirname "$(printf '%s' "$kmtray" | sed 's|^[Cc]:|'"$drive_c"'|; s|\\|/|g')")
find_report() {
  find "$drive_c/users" -path '*/Orvane/Keepmark/kmDreport.txt' -size +0 2>/dev/null | head -1
  [ -s "$install_dir/kmDreport.txt" ] && echo "$install_dir/kmDreport.txt"
}
report=
for _ in $(seq 1 1200); do
  report=$(find_report | head -1)
  [ -n "$report" ] && break
  kill -0 $tray 2>/dev/null || break
  sleep 0.5
done

if [ -n "$report" ]; then
  sleep 3  # the list and the graph paint, the threshold prompt comes up
  # The threshold prompt in front of the window (D: is over the percent threshold) is answered first.
  if prompt=$(run "$WIN/bench/runner/kmanswer.exe" kmtray.exe 1 2>/dev/null); then
    echo "kmtray's threshold prompt, answered with OK: $(tr -s '\r\n ' ' ' <<<"$prompt" | sed 's/ $//')"
  fi
  sleep 1
  # The Wine desktop's part of the screen (on a display of the user's it may
  # be anywhere); its own window reads black, so the screen is cut.
  geometry=800x600+0+0
  desktop=$(xdotool search --onlyvisible --name 'Wine desktop' 2>/dev/null | head -1)
  if [ -n "$desktop" ] && eval "$(xdotool getwindowgeometry --shell "$desktop" 2>/dev/null)"; then
    geometry=${WIDTH}x${HEIGHT}+${X}+${Y}
  fi
  # The list starts on C: (the prefix's own drive); the demo's drive D: is
  # the second row, clicked where the window shows it on the 800x600 desktop.
  x0=${geometry#*+}; y0=${x0#*+}; x0=${x0%%+*}
  xdotool mousemove $((x0 + 210)) $((y0 + 241)) click 1 2>/dev/null
  sleep 1
  import -window root -crop "$geometry" +repage "$shot" && echo "kmtray's status window: $shot"
  cp "$report" "$out/kmDreport.txt"
  echo
else
  echo "run: kmtray wrote no report for D:" >&2
fi

kmscan_out=$out/kmscan.txt
run "$WIN/raredaro/kmscan/kmscan.exe" --force D: >"$kmscan_out" 2>/dev/null
code=$?
if [ -n "$report" ]; then
  where=${report#"$drive_c"/}
  left="kmtray's report of D: (C:\\${where//\//\\})"
  right="kmscan --force D:, the installed engine"
  { printf '%s\n\n' "$left"; sed 's/\r$//' "$report"; } >"$out/kmtray-side.txt"
  # kmscan's table turned on its side (a heading and a value a line), to fit beside the report.
  { printf '%s\n\n' "$right"
    awk 'NR == 1 { for (i = 1; i <= NF; ++i) h[i] = $i; n = NF; next }
         { for (i = 1; i <= n; ++i) printf "%-16s %s\n", h[i], $i; print "" }' "$kmscan_out"
  } >"$out/kmscan-side.txt"
  width=$(awk '{ if (length > w) w = length } END { print w + 4 }' "$out/kmtray-side.txt")
  paste -d '\0' <(awk -v w="$width" '{ printf "%-" w "s\n", $0 }' "$out/kmtray-side.txt") "$out/kmscan-side.txt" |
    sed 's/ *$//'
  rm -f "$out/kmtray-side.txt" "$out/kmscan-side.txt"
else
  cat "$kmscan_out"
fi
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
  run "$kmtray" /x >/dev/null 2>&1
  wait $tray
fi
[ -n "$report" ] && [ $code -le 1 ]
