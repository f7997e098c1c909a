#!/usr/bin/env bash
# Runs Windows test programs on a private Xvfb display of their own, in one
# throwaway copy of the bench prefix with a wineserver of its own (Wine's
# virtual desktop belongs to one display, and what is set here stays out of
# the bench prefix). Optionally at another DPI (Wine takes the screen's pixels
# per inch from "LogPixels" in HKCU\Control Panel\Desktop when a process
# starts) and with another desktop size, both written before the session
# starts, since its desktop window is made then; --reg FILE imports more
# settings (a REGEDIT4 file) into the copy at the same time.
#   own-display.sh WORKDIR GEOMETRY [--dpi N] [--desktop WxH] [--reg FILE] RUN [--- RUN]...
# RUN is wine-run.sh's arguments; the runs go one after the other, and any
# failure fails the whole.
set -uo pipefail
usage="usage: own-display.sh WORKDIR GEOMETRY [--dpi N] [--desktop WxH] [--reg FILE] RUN [--- RUN]..."
work=${1:?$usage}
geometry=${2:?$usage}
shift 2
dpi= desktop= reg=
while :; do
  case "${1:-}" in
    --dpi) dpi=${2:?$usage}; shift 2 ;;
    --desktop) desktop=${2:?$usage}; shift 2 ;;
    --reg) reg=${2:?$usage}; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export ROOT
. "$ROOT/bench/env.sh"
. "$ROOT/bench/throwaway-prefix.sh"

rm -rf "$work"
mkdir -p "$work"
throwaway_prefix "$work/prefix" || exit 1
. "$ROOT/bench/display.sh"
# The display first: the copy's removal waits for every process started on it.
finish() {
  private_display_stop
  throwaway_prefix_remove
}
trap finish EXIT

if [ -n "$dpi$desktop$reg" ]; then
  {
    echo REGEDIT4
    [ -z "$dpi" ] || printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$dpi"
    [ -z "$desktop" ] || printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"shell"="%s"\n' "$desktop"
    [ -z "$reg" ] || grep -v '^REGEDIT4' "$reg"
  } >"$work/settings.reg"
  env -u DISPLAY wine regedit /S "$(to_windows_path "$work/settings.reg")" >/dev/null 2>&1
  wineserver -w
fi
private_display "$geometry" || exit 1
display=$DISPLAY

runs() {
  local status=0 run=() arg
  for arg in "$@" ---; do
    if [ "$arg" != --- ]; then
      run+=("$arg")
      continue
    fi
    [ ${#run[@]} -eq 0 ] || "$ROOT/bench/wine-run.sh" "${run[@]}" || status=1
    run=()
  done
  return $status
}

unset KM_BENCH_SESSION
# In the background, so that a TERM ends the run (and removes the copy) at once.
KM_USE_DISPLAY=1 DISPLAY=$display "$ROOT/bench/session.sh" bash -c "$(declare -f runs); runs \"\$@\"" runs "$@" &
wait $!
