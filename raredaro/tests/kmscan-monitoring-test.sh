#!/usr/bin/env bash
# kmscan for monitoring systems: the plugin's status lines and exit codes as a
# table, and the metrics file read by a real Prometheus text parser.
set -uo pipefail
run=$1 kmscan=$2 work=$3
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
key='HKCR\CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}\Threshold'
py=/usr/bin/python3  # the system's, with Debian's prometheus_client

vol=$work/volume
rm -rf "$work"; mkdir -p "$vol/sub"
printf 'x' > "$vol/a.txt"; printf '' > "$vol/sub/b.txt"; printf 'yy' > "$vol/sub/c.txt"

thresholds() {  # PercentFilesThreshold FilesThreshold MBThreshold, in the engine's own units
  "$run" reg add "$key" /v PercentFilesThreshold /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$run" reg add "$key" /v FilesThreshold /t REG_DWORD /d "$2" /f >/dev/null 2>&1
  "$run" reg add "$key" /v MBThreshold /t REG_DWORD /d "$3" /f >/dev/null 2>&1
}

# name | percent files mb | environment | arguments | exit | status line (extended regex, whole line)
mb="'D_unprotected_mb'=[0-9]+MB"
pct="'D_unprotected_pct'=100\.0%"
while IFS='|' read -r name limits environment args want line; do
  thresholds $limits
  out=$(env $environment "$run" --drive "d:=$vol" "$kmscan" --plugin $args 2>/dev/null); st=$?
  check "plugin, $name: exit $want" "[ $st = $want ]"
  check "plugin, $name: the status line" "grep -Eqx -- \"\$line\" <<<\"\$out\" || { echo \"  got: \$out\"; false; }"
done <<TABLE
no drive over|0 0 0||D:|0|KEEPMARK OK - D: 100\.0% unprotected \| $pct;;;0;100 'D_unprotected_files'=3;;;0 $mb;;;0
over the percent|150 0 0||D:|1|KEEPMARK WARNING - D: 100\.0% unprotected \| $pct;15;;0;100 'D_unprotected_files'=3;;;0 $mb;;;0
over the files|0 2 0||D:|1|KEEPMARK WARNING - D: 100\.0% unprotected \| $pct;;;0;100 'D_unprotected_files'=3;2;;0 $mb;;;0
over the megabytes|0 0 1||D:|1|KEEPMARK WARNING - D: 100\.0% unprotected \| $pct;;;0;100 'D_unprotected_files'=3;;;0 $mb;1;;0
census failure|0 0 0||Q:|3|KEEPMARK UNKNOWN - Q: census failed \(0x8007[0-9A-F]{4}\)
no engine|0 0 0|KM_DLL_OVERRIDES=raredaro=|D:|3|KEEPMARK UNKNOWN - creating the engine \(is raredaro\.dll registered\?\) failed \(0x[0-9A-F]{8}\)
timeout|0 0 0||--timeout 0 D:|3|KEEPMARK UNKNOWN - timed out after 0 s waiting for the scans
TABLE

# The metrics file against the JSON of the same run.
thresholds 0 2 0
metrics=$work/keepmark.prom
json=$("$run" --drive "d:=$vol" "$kmscan" --json --prometheus "$metrics" D: 2>/dev/null); st=$?
check "JSON and metrics in one run: exit 1 (over the files threshold)" "[ $st = 1 ]"
check "the metrics parse and agree with the JSON" "$py - \"\$metrics\" \"\$json\" <<'PY'
import json, sys
from prometheus_client.parser import text_string_to_metric_families
samples = {}
for family in text_string_to_metric_families(open(sys.argv[1]).read()):
    for s in family.samples:
        samples[(s.name, tuple(sorted(s.labels.items())))] = s.value
def get(name, **labels):
    return samples[(name, tuple(sorted(labels.items())))]
assert get('keepmark_up') == 1 and get('keepmark_scan_result') == 0
assert (get('keepmark_threshold_percent'), get('keepmark_threshold_files'), get('keepmark_threshold_megabytes')) == (0, 2, 0)
for d in json.loads(sys.argv[2]):
    drive = d['drive']
    for metric, field in [('files', 'files'), ('files_protected', 'files_protected'), ('bytes', 'bytes'),
                          ('bytes_protected', 'bytes_protected'), ('census_result', 'result')]:
        assert get('keepmark_' + metric, drive=drive) == d[field], (metric, d)
    for bit, kind in enumerate(['percent', 'files', 'megabytes']):
        assert get('keepmark_threshold_exceeded', drive=drive, threshold=kind) == (d['advise_flags'] >> bit) & 1, kind
    assert get('keepmark_last_census_timestamp_seconds', drive=drive) > 1.5e9
PY"

# Replaced in one step: a file linked to the old one keeps the old content,
# so a reader holding the old file never sees a half-written one.
printf 'old\n' > "$work/old"; rm -f "$metrics"; ln "$work/old" "$metrics"
"$run" --drive "d:=$vol" "$kmscan" --prometheus "$metrics" D: >/dev/null 2>&1
check "the metrics file is replaced, never rewritten in place" \
  "[ \"\$(cat \"\$work/old\")\" = old ] && grep -q '^keepmark_up 1$' \"\$metrics\" && [ ! -e \"\$metrics.tmp\" ]"

"$run" --drive "d:=$vol" "$kmscan" --timeout 0 --prometheus "$metrics" D: >/dev/null 2>&1; st=$?
check "a timeout: exit 2, down, with the time-out's code in the file" \
  "[ $st = 2 ] && grep -qx 'keepmark_up 0' \"\$metrics\" && grep -qx 'keepmark_scan_result -2147023436' \"\$metrics\""

"$run" reg delete "$key" /f >/dev/null 2>&1
exit $fail
