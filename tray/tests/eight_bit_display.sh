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
. "$ROOT/bench/display.sh"
# The display first: the copy's removal waits for every process started on it.
finish() {
  private_display_stop
  throwaway_prefix_remove
}
trap finish EXIT
private_display 800x600x8 || exit 1
display=$DISPLAY

unset KM_BENCH_SESSION
# In the background, so that a TERM ends the run (and removes the copy) at once.
KM_USE_DISPLAY=1 DISPLAY=$display "$ROOT/bench/session.sh" "$ROOT/bench/wine-run.sh" "$@" &
wait $!
