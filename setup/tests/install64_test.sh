#!/usr/bin/env bash
# Keepmark on 64-bit Windows, in a throwaway 64-bit prefix: setup sees the
# products only the 64-bit registry view holds (a conflicting one; an old
# version whose uninstaller lies in the native system folder), then
# setup.exe /qn installs our 32-bit package into "Program Files (x86)": the
# installed engine serves a 32-bit client, kmtray starts from its Run entry,
# and msiexec /x takes everything away again.
#   install64_test.sh WINBUILD WORKDIR
set -uo pipefail
win=${1:?usage: install64_test.sh WINBUILD WORKDIR}
work=${2:?usage: install64_test.sh WINBUILD WORKDIR}
export KM_WINEARCH=win64
. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
# A value in the 64-bit view, where a 64-bit product writes its entry.
add64() { wine reg add "$1" /v "$2" /t "$3" /d "$4" /f /reg:64 >/dev/null 2>&1 || fail "could not write $1 $2"; }
snapshot before

# 1. A conflicting product registered only in the 64-bit view stops a quiet setup.
add64 "$uninstall_key\\KmConflict64" DisplayName REG_SZ "Conflicting Product (64-bit)"
add64 "$uninstall_key\\KmConflict64" UninstallString REG_SZ 'C:\Program Files\Conflict\uninstall.exe'
printf '[IncompatibleAppExit]\r\nKmConflict64\r\n' | cat "$pkg/SETUP.INI" - >"$pkg/CONFLICT.INI"
row "setup.exe CONFLICT.INI /qn (a conflict in the 64-bit view only)" 1603 \
  "Verifying that no incompatible applications are installed" "$pkg/setup.exe" CONFLICT.INI /qn
[ -d "$install_dir" ] && fail "setup installed beside the conflicting product"
wine reg delete "$uninstall_key\\KmConflict64" /f /reg:64 >/dev/null 2>&1

# 2. An old version in the 64-bit view whose uninstaller is a 64-bit program
# in the native system folder (a stand-in that ends with 1234): setup starts
# that one through Sysnative. Under the name System32 a 32-bit process would
# look in SysWOW64, where there is no such program.
cp "$win/setup/setup_child.exe" "$drive_c/windows/system32/kmold64.exe"
add64 "$uninstall_key\\KmOld64" DisplayName REG_SZ "Old Product (64-bit)"
add64 "$uninstall_key\\KmOld64" UninstallString REG_EXPAND_SZ '%SystemRoot%\System32\kmold64.exe 1234'
printf '[PreviousVersionUninstall]\r\nKmOld64\r\n' | cat "$pkg/SETUP.INI" - >"$pkg/OLD64.INI"
row "setup.exe OLD64.INI /qn (its uninstaller in the native System32)" 1234 "Uninstalling previous versions" \
  "$pkg/setup.exe" OLD64.INI /qn
grep -qi 'Command Line = C:\\windows\\Sysnative\\kmold64.exe 1234$' "$work/log.${#rows[@]}" ||
  fail "the old version's uninstaller was not started through Sysnative"
wine reg delete "$uninstall_key\\KmOld64" /f /reg:64 >/dev/null 2>&1
rm -f "$drive_c/windows/system32/kmold64.exe"

# 3. The install: into "Program Files (x86)", its keys in the 32-bit view.
row "setup.exe /qn in a 64-bit prefix" 0 "Exiting normally" "$pkg/setup.exe" /qn
[ -f "$install_dir/kmtray.exe" ] || fail "kmtray.exe is not in $install_dir"
[ -d "$drive_c/Program Files/Orvane" ] && fail "something was installed into the 64-bit Program Files"
kmtray='C:\Program Files (x86)\Orvane\Keepmark\kmtray.exe'
expect_value 'HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All' BuildVersion 1.0.0
expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Keepmark "\"$kmtray\" /r"
# What setup started at the end is ended; the Run entry starts kmtray below.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null

# The installed engine from a 32-bit client: every class, and a census of C:
# through kmscan that counts every file there once.
expect_classes_creatable
out=$("$ROOT/bench/wine-run.sh" 'C:\Program Files (x86)\Orvane\Keepmark\kmscan.exe' --force --json C:)
counted=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])[0]["files"])' "$out" 2>/dev/null) ||
  fail "the installed kmscan gave no report: $out"
wineserver -w
on_disk=$(find "$drive_c" -type f | wc -l)
echo "C: files counted by the installed engine: ${counted:-none}; on disk: $on_disk"
[ "${counted:-}" = "$on_disk" ] || fail "the installed engine counted ${counted:-none} files, the disk holds $on_disk"

# kmtray as the Run entry names it, started as the shell starts it at logon:
# it finds its settings in our view with write access and, this soon after
# the install, stays out of sight for the first days (LaunchDialogDelay),
# noting the date in its settings; setup's own start noted it already.
settings='HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All'
wine reg delete "$settings" /v LaunchDelayDate /f /reg:32 >/dev/null 2>&1
run_command=$(reg_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Keepmark)
program=${run_command#\"}; program=${program%%\"*}
# shellcheck disable=SC2086
run "$program" ${run_command##*\"} || fail "kmtray from its Run entry ($run_command) ended with $?"
reg_value "$settings" LaunchDelayDate >/dev/null || fail "kmtray started from its Run entry did not run its start-up"

# 4. msiexec /x takes everything away again.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
run msiexec /x "$product" /qn
code=$?
rows+=("$(printf '| %-66s | %-8s | %-8s |' "msiexec /x $product /qn" 0 "$code")")
[ $code = 0 ] || fail "msiexec /x ended with $code"
[ -d "$install_dir" ] && fail "the install folder is still there"
expect_nothing_left

print_rows setup_install64
