#!/usr/bin/env bash
# kmtray's share of a census (a benchmark, not a test): a volume of 200,000
# files in 10,000 folders, made once outside the checkout (KM_BENCH_VOLUME,
# default /tmp/keepmark-bench/volume-200k), mapped as D:. kmscan's census of
# it is timed first (its process start, timed with --help, taken off), then
# monitor_bench runs kmtray's status window over the real engine on the same
# volume and reports, per round, the time from TInitialize to the drive list
# complete and what kmtray's window thread spent of it (events, list
# updates, painting).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
WIN=$BUILD/win
VOLUME=${KM_BENCH_VOLUME:-/tmp/keepmark-bench/volume-200k}
ROUNDS=${1:-3}
echo "kmtray's status window on D: from TInitialize to the drive list complete, beside kmscan's census"
cmake --build "$WIN" --target monitor_bench trayrENU raredaro kmscan graph gifreel ovbtnctl >/dev/null
mkdir -p "$(dirname "$VOLUME")"
echo "making the volume (once): $VOLUME"
python3 "$ROOT/bench/make-tree.py" "$VOLUME" 200000 10000
export WIN VOLUME ROUNDS
exec "$ROOT/bench/session.sh" bash -c '
  run() { "$ROOT/bench/wine-run.sh" "$@"; }
  for server in raredaro/raredaro.dll graph/graph.ocx gifreel/gifreel.ocx external/ovbtnctl/ovbtnctl.ocx; do
    run regsvr32 /s "$WIN/$server"
  done
  seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N); awk "BEGIN { print $t1 - $t0 }"; }
  start=$(seconds run "$WIN/raredaro/kmscan/kmscan.exe" --help)
  run --drive "d:=$VOLUME" "$WIN/raredaro/kmscan/kmscan.exe" --force D: >/dev/null 2>&1 || true  # warms the caches
  # kmscan and kmtray take turns, round by round: on a busy machine the
  # census time drifts, and each kmtray round is set beside the census just before it.
  for round in $(seq 1 "$ROUNDS"); do
    census=$(awk "BEGIN { print $(seconds run --drive "d:=$VOLUME" "$WIN/raredaro/kmscan/kmscan.exe" --force D:) - $start }")
    out=$(run --drive "d:=$VOLUME" "$WIN/tray/monitor_bench.exe" "$WIN/external/trayr/trayrENU.dll" \
              "$WIN/raredaro/raredaro.dll" D: 1)
    [ "$round" = 1 ] && echo "$out" | sed -n 2p
    echo "$out" | sed -n "3,\$p" | sed "1s/^1 /$round /"
    echo "$out" | awk -v census="$census" -v round="$round" "/^1 / {
        printf \"       kmscan census %.2f s (its process start %.2f s taken off): kmtray %+.1f %%; its window thread %.2f %% of the census\\n\",
               census, $start, 100 * (\$3 - census) / census, 100 * \$4 / census }"
  done
'
