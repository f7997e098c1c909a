#!/usr/bin/env bash
# What setup.exe itself costs: `setup.exe /qn` of Keepmark beside
# `msiexec /i keepmark.msi /qn` of the same package, each in its own fresh
# copy of a clean prefix of the bench's recipe, alternating, a few rounds. Prints each run
# and setup's overhead in seconds and as a ratio of the medians.
#   setup-bench.sh [ROUNDS]      (default 3; ./x package first)
# Each prefix gets its own persistent wineserver, started and warmed before
# the clock runs, so the figures hold the installs and nothing of Wine's start.
set -uo pipefail
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export ROOT
. "$ROOT/bench/env.sh"
rounds=${1:-3}
package=$BUILD/package
# A prefix of the bench's recipe that no test has used (./x run makes it too).
pristine=$BUILD/pristine
env -u KM_WINEPREFIX BUILD="$pristine" "$ROOT/bench/prefix.sh" || exit 1
clean=$pristine/wine/prefix
[ -f "$package/setup.exe" ] && [ -f "$package/keepmark.msi" ] ||
  { echo "setup-bench: no package in $package (./x package makes it)" >&2; exit 1; }

if [ -z "${KM_BENCH_SESSION:-}" ]; then exec "$ROOT/bench/session.sh" "${BASH_SOURCE[0]}" "$@"; fi

. "$ROOT/bench/throwaway-prefix.sh"
work=$BUILD/setup-bench
prefix=$work/prefix
mkdir -p "$work"

# One install in a fresh prefix, removed when the subshell ends; prints its
# seconds, fails on a non-zero exit.
install_once() {
  (
    throwaway_prefix "$prefix" "$clean" || exit 1
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
    start=$(date +%s.%N)
    "$ROOT/bench/wine-run.sh" "$@" >"$work/out" 2>&1
    code=$?
    end=$(date +%s.%N)
    [ $code = 0 ] || { echo "setup-bench: $* exited with $code" >&2; cat "$work/out" >&2; exit 1; }
    [ -f "$prefix/drive_c/Program Files/Orvane/Keepmark/kmtray.exe" ] ||
      { echo "setup-bench: $* installed nothing" >&2; exit 1; }
    echo "$end - $start" | bc
  )
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

setup_times=() msi_times=()
printf '%-6s %-40s %8s\n' round command seconds
for round in $(seq 1 "$rounds"); do
  t=$(install_once "$package/setup.exe" /qn) || exit 1
  setup_times+=("$t")
  printf '%-6s %-40s %8.2f\n' "$round" "setup.exe /qn" "$t"
  t=$(install_once msiexec /i "$package/keepmark.msi" /qn) || exit 1
  msi_times+=("$t")
  printf '%-6s %-40s %8.2f\n' "$round" "msiexec /i keepmark.msi /qn" "$t"
done
setup_median=$(printf '%s\n' "${setup_times[@]}" | median)
msi_median=$(printf '%s\n' "${msi_times[@]}" | median)
awk -v s="$setup_median" -v m="$msi_median" 'BEGIN {
  printf "median: setup.exe /qn %.2f s, msiexec /i /qn %.2f s\n", s, m
  printf "setup'"'"'s own overhead: %.2f s, ratio %.2f\n", s - m, s / m
}'
