# Shared by the engine's tests on 64-bit Windows, sourced after win (the
# Windows build tree) and work (a scratch folder) are set: a throwaway copy
# of the 64-bit template prefix ($prefix, which redirects a 32-bit process as
# Windows does: System32 shows SysWOW64, HKLM\SOFTWARE shows Wow6432Node;
# as the bench prefix, only C: and the checkout, and C: holds only the
# prefix), a display of its own, and the engine registered by the 32-bit
# regsvr32. run: a program through the bench's wine-run.sh.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT
. "$ROOT/bench/env.sh"
. "$ROOT/bench/throwaway-prefix.sh"
. "$ROOT/bench/display.sh"
unset KM_BENCH_SESSION
rm -rf "$work"; mkdir -p "$work"
throwaway_prefix64 "$work/prefix64" || exit 1
prefix=$WINEPREFIX
trap 'private_display_stop; throwaway_prefix_remove' EXIT
private_display 1024x768x24 || exit 1

run() { "$ROOT/bench/wine-run.sh" "$@"; }
run 'C:\windows\syswow64\regsvr32.exe' /s "$win/raredaro/raredaro.dll" ||
  { echo "FAIL: the 32-bit regsvr32 did not register the engine"; exit 1; }
