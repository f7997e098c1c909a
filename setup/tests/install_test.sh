#!/usr/bin/env bash
# setup.exe installs Keepmark's package for real, in a throwaway copy of the
# bench prefix (other tests never see what it installs), and the Uninstall
# entry's command takes it all away again. Every run's exit code is checked
# and printed as a table.
#   install_test.sh WINBUILD WORKDIR
set -uo pipefail
win=${1:?usage: install_test.sh WINBUILD WORKDIR}
work=${2:?usage: install_test.sh WINBUILD WORKDIR}
. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

# The package keeps the component rules Windows Installer relies on, and
# each component GUID the resources package/components.known gives it; the
# check finds each breach in a package made to break them all (a value added
# under raredaro's GUID, one of the engine's lists moved to a new component).
python3 "$ROOT/package/check_components.py" "$pkg/keepmark.msi" >"$work/components.out" ||
  fail "the package breaks the component rules: $(cat "$work/components.out")"
cp "$pkg/keepmark.msi" "$work/broken.msi"
msibuild "$work/broken.msi" \
  -q "INSERT INTO \`Component\` (\`Component\`, \`ComponentId\`, \`Directory_\`, \`Attributes\`, \`KeyPath\`)
      VALUES ('twin', '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C20}', 'INSTALLDIR', 0, 'kmscan')" \
  -q "INSERT INTO \`File\` (\`File\`, \`Component_\`, \`FileName\`, \`FileSize\`, \`Attributes\`, \`Sequence\`)
      VALUES ('kmtray2', 'twin', 'KMTRAY.EXE|kmtray.exe', 1, 0, 99)" \
  -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Value\`, \`Component_\`)
      VALUES ('extra', 0, 'CLSID\\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}\\Extra', '', 'x', 'raredaro')" \
  -q "INSERT INTO \`Component\` (\`Component\`, \`ComponentId\`, \`Directory_\`, \`Attributes\`, \`KeyPath\`)
      VALUES ('lists2', '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C3F}', 'INSTALLDIR', 4, 'ThresholdKey')" \
  -q "INSERT INTO \`FeatureComponents\` (\`Feature_\`, \`Component_\`) VALUES ('Keepmark', 'lists2')" \
  -q "UPDATE \`Registry\` SET \`Component_\`='lists2' WHERE \`Registry\`='ThresholdKey'" ||
  fail "the broken package could not be made"
python3 "$ROOT/package/check_components.py" "$work/broken.msi" >"$work/broken.out" &&
  fail "the component check passed a broken package"
for breach in "component twin: key path kmscan is no file entry of this component" \
              "components kmtray and twin share the GUID" "file INSTALLDIR kmtray.exe installed by kmtray, twin" \
              "component twin belongs to no feature" \
              "component raredaro {3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C30}: its resources differ from those of its GUID" \
              "component lists2 {3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C3F} is not in the known-components table" \
              "component lists2 {3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C3F}: registry 0 clsid\\{5dc98f2d-9109-11d3-9ec5-0050041c9f05}\\threshold (default) was shipped under {3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C34}"; do
  grep -qF "$breach" "$work/broken.out" || fail "the component check missed: $breach"
done

# The bench prefix has the engine registered by the tests' regsvr32 (with
# the lists its own registration makes); a Windows that never had Keepmark has not.
wine reg delete 'HKCR\CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}' /f >/dev/null 2>&1
snapshot before

# kmtray's processes in this prefix (none once it has ended).
kmtray_processes() {
  local pid
  for pid in $(pgrep -x kmtray.exe 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
}
# kmtray started as after a logon (its launch decision stored, so it stays)
# with its window; true once it has written a drive report beside itself.
start_kmtray() {
  wine reg add 'HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All' /v LaunchMode /t REG_BINARY /d 01000000 /f \
    >/dev/null 2>&1
  "$ROOT/bench/wine-run.sh" 'C:\Program Files\Orvane\Keepmark\kmtray.exe' /n >>"$work/runs.out" 2>&1 &
  local _
  for _ in $(seq 1 120); do
    find "$install_dir" -maxdepth 1 -name 'km?report.txt' 2>/dev/null | grep -q . && return 0
    sleep 0.5
  done
  return 1
}
# An uninstall has ended kmtray (it may take a moment to go).
kmtray_ended() {
  local _
  for _ in $(seq 1 40); do
    [ -z "$(kmtray_processes)" ] && return 0
    sleep 0.5
  done
  return 1
}
expect_files() {
  local f
  for f in kmtray.exe kmscan.exe trayrENU.dll ovhttp.dll pwloader.dll raredaro.dll kmevents.dll gifreel.ocx graph.ocx ovbtnctl.ocx \
           PCONFIG.DCF banner.ini Banner1.gif Banner2.gif Rgnurls.ini kmaboutbkup.htm kmfaq.htm dimpls/keepmark.ini; do
    [ -f "$install_dir/$f" ] || fail "$1: not installed: $f"
  done
}

# 1. A plain silent install.
row "setup.exe /qn on a clean prefix" 0 "Exiting normally" "$pkg/setup.exe" /qn
expect_files "install"
settings='HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All'
expect_value "$settings" BuildLang ENU
expect_value "$settings" BuildVersion 1.0.0
expect_value "$settings" BuildOEM STD
kmtray='C:\Program Files\Orvane\Keepmark\kmtray.exe'
expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\KMTRAY.EXE' '(Default)' "$kmtray"
expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Keepmark "\"$kmtray\" /r"
expect_value "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" DisplayName Keepmark
expect_value "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" DisplayVersion 1.0.0
expect_classes_creatable
# The event source, its message file as the event log reads it: expandable.
wine reg query 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Keepmark' /v EventMessageFile 2>/dev/null |
  tr -d '\r' | grep -qxE '[[:space:]]*EventMessageFile[[:space:]]+REG_EXPAND_SZ[[:space:]]+C:\\Program Files\\Orvane\\Keepmark\\kmevents\.dll' ||
  fail "the event source names no expandable message file in the install folder"
# The installed engine knows whom to advise from its first start: without
# that, kmtray's first run after the install never warns.
run "$probe" advise '{5DC98F2D-9109-11D3-9EC5-0050041C9F05}' ||
  fail "the installed engine names no class to act on an advise"
grep -q 'advise {5DC98F2D-9109-11D3-9EC5-0050041C9F05}: 0x00000000 "{E2F2B592-B326-11D3-B22A-00C04F68FC09}"' \
  "$work/runs.out" || fail "the installed engine's advise class is not the backup agent"
grep -q "kmtray.exe\" /r" "$work/log.1" 2>/dev/null || fail "kmtray was not started after the install"
left=$(find "$drive_c/users" "$drive_c/windows/temp" -maxdepth 3 -type d -name 'ODSK*' 2>/dev/null)
[ -z "$left" ] || fail "the temporary copy was left behind: $left"

# 2. The same version again: the maintenance installer (kmtray, started by
# the first run, is asked to exit first). Wine's msiexec cannot repair by
# package path ("/fomus PACKAGE" ends with 1605, unknown product), and
# setup ends with the maintenance installer's own failure.
row "setup.exe /qn with the same version installed (Wine: 1605)" 1605 "Launching the maintenance installer" \
  "$pkg/setup.exe" /qn
grep -q 'MSIEXEC" /fomus "T:.*keepmark.msi" /qn' "$work/log.2" || fail "no maintenance run"
grep -q "Running installer$" "$work/log.2" && fail "the main installer ran beside the maintenance installer"
[ -f "$install_dir/kmtray.exe" ] || fail "the maintenance run took the product away"

# 3. Another setup of the same description is running.
row "a second setup of the same description" 0 "Another instance of the same install is currently running" \
  "$probe" mutex 'Global\SETUP SETUP.INI' "$setup_exe /qn"

# The same with the waiting dialog: the worker runs on its own thread and
# ends the dialog with its status.
row "a second setup of the same description, /qb (waiting dialog)" 0 "UI Received WM_ENDSETUPDIALOG message" \
  "$probe" mutex 'Global\SETUP SETUP.INI' "$setup_exe /qb"

# 4. Windows Installer is prompting for a disk.
row "__MsiPromptForCD present" 0 "Found __MsiPromptForCD mutex" "$probe" mutex __MsiPromptForCD "$setup_exe /qn"

# 5. A platform that does not qualify.
sed 's/^Platforms=.*/Platforms=9X:4.10/' "$pkg/SETUP.INI" >"$pkg/ONLY9X.INI"
row "setup.exe ONLY9X.INI /qn (Windows 9x only)" 1633 "Platform is unsupported" "$pkg/setup.exe" ONLY9X.INI /qn

# 6. A question in a quiet run: installed software that stops setup.
printf '[IncompatibleAppExit]\r\n%s\r\n' "$product" | cat "$pkg/SETUP.INI" - >"$pkg/INCOMPAT.INI"
row "setup.exe INCOMPAT.INI /qn (incompatible software installed)" 1603 \
  "Verifying that no incompatible applications are installed" "$pkg/setup.exe" INCOMPAT.INI /qn

# The same on a system set to Windows 10, for a package that needs it: setup's
# manifest names the systems it was made for, so it is told 10.0 (without it
# Windows, and Wine, say 6.2) and goes on past the platform check.
wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
sed 's/^Platforms=.*/Platforms=NT:10.0/' "$pkg/INCOMPAT.INI" >"$pkg/WIN10.INI"
row "setup.exe WIN10.INI /qn on Windows 10 (needs Windows 10)" 1603 \
  "Verifying that no incompatible applications are installed" "$pkg/setup.exe" WIN10.INI /qn
wine reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1

# A Windows Installer runtime too old for SETUP.INI: the stand-in runtime
# installer asks for a restart (3010), which REBOOT= on the command line
# suppresses; the runtime is still too old afterwards.
cp "$win/setup/setup_child.exe" "$pkg/INSNTMSI.EXE"
sed 's/^MsiVersion=.*/MsiVersion=99.0\r\nNTMsiInstaller=INSNTMSI.EXE 3010/' "$pkg/SETUP.INI" >"$pkg/OLDMSI.INI"
row "setup.exe OLDMSI.INI /qn REBOOT=ReallySuppress (runtime too old)" 1602 \
  "The Windows Installer installation did not complete successfully" \
  "$pkg/setup.exe" OLDMSI.INI /qn REBOOT=ReallySuppress
for line in "Reboot signalled after installing the Windows Installer" \
            "The Windows Installer was installed silently, so reboots were suppressed" \
            "Unhooking reboot after running the Windows installer"; do
  grep -qF "$line" "$work/log.${#rows[@]}" || fail "runtime too old: the log has no line '$line'"
done
grep -q 'Command Line = .*ODSK....\\INSNTMSI.EXE" 3010 /Q$' "$work/log.${#rows[@]}" ||
  fail "runtime too old: the stand-in was not started from the copy with /Q"
[ -z "$(find "$drive_c/users" -name 'Orvane Installdeck Setup.lnk')" ] || fail "a restart shortcut was left behind"
rm -f "$pkg/INSNTMSI.EXE"

# 7. The Uninstall entry's own command removes everything the install made,
# with kmtray running (from the Run entry at logon, on Windows): it is asked
# to exit first, and its drive reports go with the folder.
start_kmtray || fail "kmtray did not start or wrote no drive report"
uninstall=$(reg_value "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" UninstallString) ||
  fail "no UninstallString"
# shellcheck disable=SC2086
run ${uninstall} /qn
code=$?
rows+=("$(printf '| %-66s | %-8s | %-8s |' "$uninstall /qn" 0 "$code")")
[ $code = 0 ] || fail "the uninstall command '$uninstall /qn' ended with $code"
if ! kmtray_ended; then
  fail "kmtray still runs after the uninstall"
  kill $(kmtray_processes) 2>/dev/null  # or the snapshot would wait for it
fi
[ -d "$install_dir" ] && fail "the install folder is still there: $(ls "$install_dir")"
expect_nothing_left

# 8. Install again, then uninstall through setup's own /x: a successful
# MSIEXEC run of another mode ends with 0 although the product is gone.
row "setup.exe /qn after the uninstall" 0 "Exiting normally" "$pkg/setup.exe" /qn
[ -f "$install_dir/kmtray.exe" ] || fail "the second install installed nothing"
row "setup.exe /qn /x keepmark.msi" 0 "Exiting normally" "$pkg/setup.exe" /qn /x "$pkg/keepmark.msi"
grep -q 'MSIEXEC.EXE" /x T:.*keepmark.msi /qn' "$work/log.${#rows[@]}" || fail "setup did not run MSIEXEC /x"
[ -d "$install_dir" ] && fail "setup /x left the install folder"

# 9. An upgrade: 1.0 installed, then setup of 1.1 (its own product code)
# whose upgrade condition removes 1.0 first.
row "setup.exe /qn of version 1.0" 0 "Exiting normally" "$pkg/setup.exe" /qn
v11=$work/v11
VERSION=1.1.0 PRODUCT_CODE='{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}' "$ROOT/package/make_package.sh" "$v11" "$win" ||
  fail "the 1.1 package could not be made"
printf '[UpgradeConditions]\r\n%s,1.0-1.0.65535,REMOVE\r\n' "$product" >>"$v11/SETUP.INI"
row "setup.exe /qn of version 1.1 (upgrade condition: REMOVE 1.0)" 0 "Exiting normally" "$v11/setup.exe" /qn
grep -q "MSIEXEC\" /x $product /qn$" "$work/log.${#rows[@]}" || fail "upgrade: 1.0 was not removed by its uninstall command"
reg_value "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" DisplayName >/dev/null &&
  fail "upgrade: 1.0 is still installed"
expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}' \
  DisplayVersion 1.1.0
expect_value "$settings" BuildVersion 1.1.0
[ -f "$install_dir/kmtray.exe" ] || fail "upgrade: kmtray.exe is missing after the upgrade"

# 10. Setup of 1.1 again, now that 1.0 is gone: no old product qualifies, and
# a quiet run cannot ask for the old product's disk.
row "setup.exe /qn of 1.1 again, no 1.0 left (would ask for the old disk)" 1603 "Checking upgrade conditions" \
  "$v11/setup.exe" /qn
grep -q "Command Line = " "$work/log.${#rows[@]}" && fail "no old product: setup started a program"

# 11. The package upgrades by itself: 1.0, then 1.1 through msiexec alone
# leaves one product, 1.1's, with the user's settings, the engine's records
# and lists, kmtray's Run entry and App Paths and every class; an uninstall
# afterwards still takes everything. Twice: from a 1.0 made as today, and
# from one as shipped before the engine's lists had a component of their own
# (they were raredaro's): Windows Installer removes 1.0 after 1.1 is in, and
# counts each component's products by its GUID, so what 1.0 alone held goes
# then.
v11_product='{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}'
msi_row() {
  run msiexec "$@"
  local code=$?
  local label=msiexec a
  for a in "$@"; do label+=" ${a##*\\}"; done
  rows+=("$(printf '| %-66s | %-8s | %-8s |' "$label" 0 "$code")")
  [ $code = 0 ] || fail "msiexec $* ended with $code"
}
cp "$pkg/keepmark.msi" "$work/lists-in-raredaro.msi"
msibuild "$work/lists-in-raredaro.msi" -q "UPDATE \`Registry\` SET \`Component_\`='raredaro' WHERE \`Component_\`='engineLists'" \
  -q "DELETE FROM \`FeatureComponents\` WHERE \`Component_\`='engineLists'" \
  -q "DELETE FROM \`Component\` WHERE \`Component\`='engineLists'" || fail "the earlier 1.0 could not be made"
engine='HKCR\CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}'
msi_row /x "$v11_product" /qn
for old in "$pkg/keepmark.msi" "$work/lists-in-raredaro.msi"; do
  what="upgrade from $(basename "$old")"
  msi_row /i "$(win_path "$old")" /qn
  wine reg add "$settings" /v Proxy /d 'proxy.example:8080' /f >/dev/null 2>&1
  wine reg add "$engine\\Volume\\KMTEST" /v Record /d kept /f >/dev/null 2>&1
  msi_row /i "$(win_path "$v11/keepmark.msi")" /qn
  reg_value "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" DisplayName >/dev/null &&
    fail "$what: 1.0 is still installed beside 1.1"
  expect_value "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$v11_product" DisplayVersion 1.1.0
  expect_value "$settings" BuildVersion 1.1.0
  expect_value "$settings" Proxy 'proxy.example:8080'
  expect_value "$engine\\Volume\\KMTEST" Record kept
  expect_value "$engine\\Volume" '(Default)' 'List of volumes'
  expect_value "$engine\\Threshold" '(Default)' 'List of thresholds'
  expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\KMTRAY.EXE' '(Default)' "$kmtray"
  expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Keepmark "\"$kmtray\" /r"
  expect_files "$what"
  expect_classes_creatable
  msi_row /x "$v11_product" /qn
  [ -d "$install_dir" ] && fail "$what: the uninstall left the install folder"
  expect_nothing_left
done

print_rows setup_install
