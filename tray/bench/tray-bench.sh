#!/usr/bin/env bash
# kmtray's start-up and steady-state figures (a benchmark, not a test):
# stages kmtray.exe with the HTTP library it links, its resource module and
# a product configuration,
# then in the bench prefix, each beside an empty dialog program with a tray
# icon (tray_empty_dialog) under the same Wine: start to tray icon (median of
# 15 starts, the programs taking turns, warm prefix; the icon known from the
# programs' log line, since Wine's shell answers other processes nothing
# about icons); the running process's
# private memory, handles (open files of its Wine process) and CPU, sampled
# from /proc after start, after the status window's first showings (10
# flashing cycles with repaints) and after 1,000 more, and over 60 s idle.
# The empty program runs twice: plain, and with a list view and a worker
# thread ("/controls"), what Wine charges any program of kmtray's make-up. Wine reports no GDI/USER object counts (GetGuiResources
# gives 0), so the script does not pretend to.
# KM_MEMORY_MAP=1 also lists, after start, each mapping of both processes
# with private memory (Linux address range, KB, file), largest first: what a
# difference in private memory is made of.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
cmake --build "$WIN" --target kmtray tray_ovhttp_dll trayrENU traybench tray_empty_dialog ovbtnctl raredaro graph gifreel dcftool >/dev/null
STAGE=$BUILD/tray-bench
rm -rf "$STAGE" && mkdir -p "$STAGE"
cp "$WIN/tray/kmtray.exe" "$WIN/tray/ovhttp.dll" "$WIN/external/trayr/trayrENU.dll" "$WIN/tray/tray_empty_dialog.exe" "$STAGE/"
cp "$WIN/tray/tray_empty_dialog.exe" "$STAGE/empty_controls.exe"
printf '[All]\r\nName=Keepmark\r\n' > "$STAGE/pconfig.ini"
export STAGE WIN
exec "$ROOT/bench/session.sh" bash -c '
  run() { "$ROOT/bench/wine-run.sh" "$@"; }
  run "$WIN/tools/dcftool/dcftool.exe" encode "$STAGE/pconfig.ini" "$STAGE/pconfig.dcf"
  # The status window hosts the engine and the controls; with no launch mode
  # chosen a manual start would ask first and never reach the tray.
  for server in raredaro/raredaro.dll graph/graph.ocx gifreel/gifreel.ocx external/ovbtnctl/ovbtnctl.ocx; do
    run regsvr32 /s "$WIN/$server"
  done
  run reg add "HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All" /f >/dev/null
  run reg add "HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All" /v LaunchMode /t REG_BINARY /d 01000000 /f >/dev/null
  # The three programs take turns, one start each, so that a slow spell of
  # the machine falls on all of them alike.
  start_ms() { run "$WIN/tray/traybench.exe" "$@" | sed -n "s/.*median \([0-9.]*\) ms.*/\1/p"; }
  : > "$STAGE/starts"
  for round in $(seq 1 15); do
    echo "kmtray $(start_ms "$STAGE/kmtray.exe" 1)" >> "$STAGE/starts"
    echo "empty $(start_ms "$STAGE/tray_empty_dialog.exe" 1 emptydlg.log)" >> "$STAGE/starts"
    echo "controls $(start_ms "$STAGE/empty_controls.exe" 1 emptydlg.log /controls)" >> "$STAGE/starts"
  done
  for who in kmtray empty controls; do
    awk -v who=$who "\$1 == who {print \$2}" "$STAGE/starts" | sort -n |
      awk -v who=$who "{v[NR] = \$1} END {printf \"start to tray icon, %-8s %d runs: median %.1f ms (min %.1f, max %.1f)\\n\", who, NR, v[int((NR + 1) / 2)], v[1], v[NR]}"
  done
  # The Wine process itself carries the Windows path, with backslashes.
  find_pid() {
    pgrep -f "tray-bench.$1[.]exe" | while read -r p; do
      tr "\0" " " < /proc/$p/cmdline | grep -q "^T:" && echo "$p"; done | head -1
  }
  ticks() { awk "{print \$14 + \$15}" /proc/$1/stat; }
  sample() {
    local anon fds
    anon=$(awk "/^RssAnon/ {print \$2}" /proc/$2/status)
    fds=$(ls /proc/$2/fd | wc -l)
    printf "%-42s private (RssAnon) %6s KB  open files %4s  CPU ticks %s\n" "$1" "$anon" "$fds" "$(ticks $2)"
  }
  run "$STAGE/tray_empty_dialog.exe" & empty_runner=$!
  run "$STAGE/empty_controls.exe" /controls & controls_runner=$!
  run "$STAGE/kmtray.exe" & runner=$!
  sleep 5
  pid=$(find_pid kmtray); empty=$(find_pid tray_empty_dialog); controls=$(find_pid empty_controls)
  [ -n "$pid" ] && [ -n "$empty" ] && [ -n "$controls" ] || { echo "kmtray or an empty dialog did not start"; exit 1; }
  sample "kmtray after start" $pid
  sample "empty dialog after start" $empty
  sample "empty dialog, list view, thread" $controls
  memory_map() {
    awk "/^[0-9a-f]+-[0-9a-f]+ /{r=\$1; n=\$6} /^Anonymous:/{if (\$2 > 0) printf \"  %s %6d KB %s\\n\", r, \$2, n}" \
      /proc/$2/smaps | sort -k2 -n -r | head -20 | sed "s/^/$1/"
  }
  if [ -n "${KM_MEMORY_MAP:-}" ]; then memory_map kmtray $pid; memory_map empty $empty; memory_map controls $controls; fi
  # The first showings paint everything once (fonts, images, the hosted
  # controls); what comes after them is what cycles cost.
  run "$WIN/tray/traybench.exe" --cycles 10
  sample "kmtray after its window first showed" $pid
  shown=$(awk "/^RssAnon/ {print \$2}" /proc/$pid/status)
  run "$WIN/tray/traybench.exe" --cycles 1000
  sample "kmtray after 1000 more flashing cycles" $pid
  echo "growth over the 1000 cycles: $(( $(awk "/^RssAnon/ {print \$2}" /proc/$pid/status) - shown )) KB"
  before=$(ticks $pid); empty_before=$(ticks $empty)
  sleep 60
  after=$(ticks $pid); empty_after=$(ticks $empty)
  sample "kmtray after 60 s idle" $pid
  sample "empty dialog after 60 s idle" $empty
  echo "idle CPU over 60 s: kmtray $((after - before)), empty dialog $((empty_after - empty_before)) ticks of $(getconf CLK_TCK)/s"
  run "$WIN/tray/traybench.exe" --exit
  kill -0 $empty 2>/dev/null && kill $empty
  kill -0 $controls 2>/dev/null && kill $controls
  wait $runner || true
  wait $empty_runner || true
  wait $controls_runner || true
'
