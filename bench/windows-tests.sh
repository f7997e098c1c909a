#!/usr/bin/env bash
# Runs the Windows tests in two lanes side by side, inside a bench session:
# the tests labelled own_prefix (each works in a throwaway prefix with a
# display of its own, or needs no Wine at all) in one, every other test (they
# share the bench prefix, its wineserver and its desktop, so they take turns)
# in the other.
# Two lanes: the machine has two cores, and more at once makes the
# timing-sensitive GUI tests fail for no fault of the code.
#   windows-tests.sh WINBUILD [CTEST ARGS...]
set -uo pipefail
win=${1:?usage: windows-tests.sh WINBUILD [CTEST ARGS...]}
shift
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export ROOT
. "$ROOT/bench/env.sh"

own_log=$BENCH_TMP/own-prefix-lane.log
# The lane's output goes to a file, shown whole afterwards, so that the two
# lanes' lines do not mix.
ctest --test-dir "$win" --output-on-failure -L own_prefix "$@" </dev/null >"$own_log" 2>&1 &
own=$!
ctest --test-dir "$win" --output-on-failure -LE own_prefix "$@"
shared_status=$?
wait "$own"
own_status=$?
echo "== tests with a prefix of their own (run beside the others)"
cat "$own_log"
[ $shared_status = 0 ] && [ $own_status = 0 ]
