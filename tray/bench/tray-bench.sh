#!/usr/bin/env bash
# kmtray's start-up and steady-state figures (a benchmark, not a test):
# stages kmtray.exe with the HTTP library it links, its resource module and
# a product configuration,
# then in the bench prefix: start to tray icon (median of 10, warm prefix);
# the running process's private memory, handles (open files of its Wine
# process) and CPU, sampled from /proc after start, after 1,000 flashing
# cycles with repaints, and over 60 s idle. Wine reports no GDI/USER object
# counts (GetGuiResources gives 0), so the script does not pretend to.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
cmake --build "$WIN" --target kmtray tray_ovhttp_dll trayrENU traybench ovbtnctl raredaro graph gifreel dcftool >/dev/null
STAGE=$BUILD/tray-bench
rm -rf "$STAGE" && mkdir -p "$STAGE"
cp "$WIN/tray/kmtray.exe" "$WIN/tray/ovhttp.dll" "$WIN/external/trayr/trayrENU.dll" "$STAGE/"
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
  run "$WIN/tray/traybench.exe" "$STAGE/kmtray.exe" 10
  run "$STAGE/kmtray.exe" & runner=$!
  sleep 5
  # The Wine process itself carries the Windows path, with backslashes.
  pid=$(pgrep -f "tray-bench.kmtray[.]exe" | while read -r p; do
          tr "\0" " " < /proc/$p/cmdline | grep -q "^T:" && echo "$p"; done | head -1)
  [ -n "$pid" ] || { echo "kmtray did not start"; exit 1; }
  sample() {
    local anon fds ticks
    anon=$(awk "/^RssAnon/ {print \$2}" /proc/$pid/status)
    fds=$(ls /proc/$pid/fd | wc -l)
    ticks=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    printf "%-30s private (RssAnon) %6s KB  open files %4s  CPU ticks %s\n" "$1" "$anon" "$fds" "$ticks"
  }
  sample "after start"
  run "$WIN/tray/traybench.exe" --cycles 1000
  sample "after 1000 flashing cycles"
  before=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
  sleep 60
  after=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
  sample "after 60 s idle"
  echo "idle CPU over 60 s: $((after - before)) ticks of $(getconf CLK_TCK)/s"
  run "$WIN/tray/traybench.exe" --exit
  wait $runner || true
'
