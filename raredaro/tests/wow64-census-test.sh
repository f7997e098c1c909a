#!/usr/bin/env bash
# The census on 64-bit Windows: in a throwaway 64-bit prefix (see
# wow64_lib.sh), the 32-bit engine registered by the 32-bit regsvr32 must
# count every file of C: exactly once, as a walk of the prefix from Linux
# counts them, and read another product's keys in the 64-bit view.
#   wow64-census-test.sh WINBUILD WORKDIR
set -uo pipefail
win=${1:?usage: wow64-census-test.sh WINBUILD WORKDIR} work=${2:?usage: wow64-census-test.sh WINBUILD WORKDIR}
. "$(dirname "${BASH_SOURCE[0]}")/wow64_lib.sh"

out=$(run "$win/raredaro/kmscan/kmscan.exe" --force --json C:)
counted=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])[0]["files"])' "$out") ||
  { echo "FAIL: no report: $out"; exit 1; }
wineserver -w  # the registry written out, as the disk is walked below
on_disk=$(find "$prefix/drive_c" -type f | wc -l)
native=$(find "$prefix/drive_c/windows/system32" -type f | wc -l)
wow=$(find "$prefix/drive_c/windows/syswow64" -type f | wc -l)
echo "C: files counted by the engine: $counted; on disk: $on_disk (system32 $native, syswow64 $wow)"
# Otherwise counting SysWOW64 twice would go unnoticed.
[ "$native" != "$wow" ] || { echo "FAIL: system32 and syswow64 hold as many files; the test shows nothing"; exit 1; }
[ "$counted" = "$on_disk" ] || { echo "FAIL: the engine counted $counted files, the disk holds $on_disk"; exit 1; }

# The files of C: the exclusion lists protect, by a census through kmscan.
files_protected() {
  local out
  out=$(run "$win/raredaro/kmscan/kmscan.exe" --force --json C:)
  python3 -c 'import json,sys; print(json.loads(sys.argv[1])[0]["files_protected"])' "$out" ||
    { echo "FAIL: no report: $out" >&2; return 1; }
}

# A backup application's exclusion list in the 64-bit view only (where a
# 64-bit backup program writes it): the 32-bit engine reads it, and what it
# excludes is the native System32, every file of it.
wine reg add 'HKLM\SOFTWARE\Orvane\Easysave\CurrentVersion\ExcludeFiles' /v 'C:\windows\system32' /t REG_SZ \
  /d '*' /f /reg:64 >/dev/null 2>&1 || { echo "FAIL: the 64-bit exclusion list could not be written"; exit 1; }
protected=$(files_protected) || exit 1
echo "C: files protected by the 64-bit view's list: $protected; files in the native system32: $native"
[ "$protected" = "$native" ] ||
  { echo "FAIL: the list of the 64-bit view protected $protected files, system32 holds $native"; exit 1; }

# The backup application's own folder (%PROGDIR%, the folder above its App
# Paths "Path") as a 64-bit program writes it: "%ProgramFiles%\Easysave\Bin",
# expandable, in the 64-bit view. For the 32-bit engine that is the native
# Program Files, not the "Program Files (x86)" its own %ProgramFiles% names.
mkdir -p "$prefix/drive_c/Program Files/Easysave/Bin" "$prefix/drive_c/Program Files (x86)/Easysave"
touch "$prefix/drive_c/Program Files/Easysave/Bin/eswin64.exe" "$prefix/drive_c/Program Files/Easysave/a.dat" \
  "$prefix/drive_c/Program Files (x86)/Easysave/x86.dat"
wine reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\eswin32.exe' /v Path /t REG_EXPAND_SZ \
  /d '%ProgramFiles%\Easysave\Bin' /f /reg:64 >/dev/null 2>&1 &&
  wine reg add 'HKLM\SOFTWARE\Orvane\Easysave\CurrentVersion\ExcludeFiles' /v '%PROGDIR%' /t REG_SZ \
    /d '*' /f /reg:64 >/dev/null 2>&1 || { echo "FAIL: the 64-bit App Paths entry could not be written"; exit 1; }
protected=$(files_protected) || exit 1
echo "C: files protected with %PROGDIR% added: $protected; expected: $native + 2 in the native Program Files"
[ "$protected" = $((native + 2)) ] ||
  { echo "FAIL: with %PROGDIR% the list protected $protected files, not $((native + 2))"; exit 1; }
echo "census_wow64: passed"
