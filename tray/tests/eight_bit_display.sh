#!/usr/bin/env bash
# Runs one Windows test program on a private 8-bit (256-colour, palette)
# Xvfb display. Wine's virtual desktop belongs to one display, so the run
# gets a throwaway copy of the bench prefix with a wineserver of its own.
#   eight_bit_display.sh WORKDIR [--drive L:=PATH]... [--expect REGEX] PROGRAM [ARGS...]
set -uo pipefail
work=${1:?usage: eight_bit_display.sh WORKDIR [wine-run.sh arguments]}
shift
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT
. "$ROOT/bench/env.sh"
. "$ROOT/bench/throwaway-prefix.sh"

rm -rf "$work"
mkdir -p "$work"
throwaway_prefix "$work/prefix" || exit 1
xvfb_pid=
# The display first: the copy's removal waits for every process started on it.
finish() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  throwaway_prefix_remove
}
trap finish EXIT

for n in $(seq 141 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  # The display ends with this script, even when it is killed outright.
  setpriv --pdeathsig TERM Xvfb ":$n" -screen 0 800x600x8 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xvfb_pid" 2>/dev/null; then display=":$n"; break; fi
  xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "eight_bit_display: no free display for Xvfb" >&2; exit 1; }

unset KM_BENCH_SESSION
# In the background, so that a TERM ends the run (and removes the copy) at once.
KM_USE_DISPLAY=1 DISPLAY=$display "$ROOT/bench/session.sh" "$ROOT/bench/wine-run.sh" "$@" &
wait $!
