#!/usr/bin/env bash
# The backup agent on 64-bit Windows: in a throwaway 64-bit prefix, the
# engine registered by the 32-bit regsvr32 finds a backup application that
# only the 64-bit registry view holds, and starts the 64-bit program's file
# (the agent test's case for WoW64, skipped in the 32-bit bench).
#   wow64-agent-test.sh WINBUILD WORKDIR
set -uo pipefail
win=${1:?usage: wow64-agent-test.sh WINBUILD WORKDIR} work=${2:?usage: wow64-agent-test.sh WINBUILD WORKDIR}
. "$(dirname "${BASH_SOURCE[0]}")/wow64_lib.sh"

out=$(run --expect '^\[  PASSED  \] 1 test' "$win/raredaro/tests/raredaro_agent_test.exe" \
  "$win/raredaro/raredaro.dll" "$win/raredaro/tests/raredaro_standin.exe" \
  --gtest_filter=Agent.StartsAnApplicationRegisteredInThe64BitViewOnly 2>&1)
status=$?
echo "$out"
[ $status = 0 ] || { echo "FAIL: the agent's 64-bit view case failed"; exit 1; }
echo "$out" | grep -q SKIPPED && { echo "FAIL: the case was skipped: the prefix is not a 64-bit one"; exit 1; }
echo "agent_wow64: passed"
