#!/usr/bin/env bash
# Restarts at each point where setup can meet one, the nested setup and the
# download of the Windows Installer runtime, each a real run in a throwaway
# copy of the bench prefix. setup.exe here is the recording build: a restart
# it asks for is written to $restarts instead. When a run leaves the restart
# shortcut, the test does what Windows would: it ends every process of the
# session (the restart), then opens the shortcut as the next logon does; that
# run must end as one without a restart: Keepmark installed, no shortcut, no
# temporary copy, exit code 0.
#   serve_folder.py SERVED -- restart_test.sh WINBUILD WORKDIR SERVED
set -uo pipefail
usage="usage: serve_folder.py SERVED -- restart_test.sh WINBUILD WORKDIR SERVED"
win=${1:?$usage}
work=${2:?$usage}
www=${3:?$usage}
server=${KM_SETUP_SERVER:?$usage}
. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
. "$ROOT/setup/tests/restart_lib.sh"
nested='{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0B01}'
nested_file="$drive_c/Program Files/Plain Test/readme.txt"

# What a finished install leaves, whether or not it was restarted.
expect_installed() {
  [ -f "$install_dir/kmtray.exe" ] || fail "$1: kmtray.exe is not installed"
  expect_value 'HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All' BuildVersion 1.0.0
  expect_value "$uninstall_key\\$product" DisplayName Keepmark
  [ "$(shortcuts)" = 0 ] || fail "$1: a restart shortcut is left"
  [ "$(copy_files)" = 0 ] || fail "$1: a temporary copy is left"
}
expect_nested() {
  [ -f "$nested_file" ] || fail "$1: the nested setup's product is not installed"
}
remove() {
  restart_windows
  local code
  for code in "$@"; do run msiexec /x "$code" /qn || fail "msiexec /x $code failed"; done
  clean_slate
}
# 1. The runtime installer asks for a restart in a quiet run: setup restarts
# Windows itself and resumes from the beginning (the stand-in "installs" the
# runtime: the description in the copy no longer asks for more).
variant RUNTIME.INI "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=STANDIN.EXE 3010 ini RUNTIME.INI ProductInformation MsiVersion 2.0|"
row "runtime installer exits 3010, /qn" $intermediate_reboot "" "$pkg/setup.exe" RUNTIME.INI /qn
expect_lines "runtime 3010" "Installing Windows installer" \
  "The Windows Installer runtime runs unverified (SETUP.INI gives no SHA-256): " \
  "Reboot signalled after installing the Windows Installer" \
  "The Windows Installer was installed silently, so reboots were suppressed" \
  "Initiating a reboot, so the Windows Installer will be functional" "Worker thread exiting with status code: 00070669"
expect_lines "runtime 3010 (reboot thread)" "Initiating Reboot..." "Reboot initiated."
[ "$(lines "$restarts" '^restart: ')" = 1 ] || fail "runtime 3010: the restart was not requested once"
[ "$(shortcuts)" = 1 ] || fail "runtime 3010: no restart shortcut"
logon_row "  the runtime installer's restart: the next logon" "RUNTIME.INI.Intermediate"
grep -q "^shortcut: [^|]*|.*ODSK[0-9A-F]*\\\\setup.exe|RUNTIME.INI /qn /~$" "$(last_out)" ||
  fail "runtime 3010: the shortcut does not start the copy with /~: $(head -1 "$(last_out)")"
expect_lines "runtime resumed" "Starting the SETUP process from the beginning" "Running installer" "Exiting normally"
expect_installed "runtime resumed"
[ "$(lines "$standins" STANDIN)" = 1 ] || fail "runtime resumed: the runtime installer ran again"
remove "$product"
rm -f "$restarts"

# 2. The same at a level with a window: setup leaves the restart to Windows.
variant RUNTIMEF.INI "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=STANDIN.EXE 3010|"
row "runtime installer exits 3010, /qf" $intermediate_reboot \
  "Exiting due to reboot after installing the Windows Installer" "$pkg/setup.exe" RUNTIMEF.INI /qf
[ -f "$restarts" ] && fail "runtime 3010 /qf: setup restarted Windows itself"
[ "$(shortcuts)" = 1 ] || fail "runtime 3010 /qf: no restart shortcut"
# Another setup's shortcut is never touched: this one ends normally beside it.
row "  another setup's shortcut in place, /qn" 0 "Exiting normally" "$pkg/setup.exe" /qn
[ "$(shortcuts)" = 1 ] || fail "another setup's shortcut was removed"
remove "$product"

# The runtime installer with its SHA-256 in the description: the stand-in
# runs when it matches (and leaves the runtime old: 1602), never when not
# (an internal error, TRUST_E_BAD_DIGEST).
standin_sum=$(sha256sum "$pkg/STANDIN.EXE" | cut -d' ' -f1)
for case in "$standin_sum 1602 1 matches" "$(printf '%064d' 0) $((0x80096010)) 0 does not match"; do
  read -r sum expected ran verdict <<<"$case"
  variant SUMMED.INI "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=STANDIN.EXE 0\nNTMsiInstallerSHA256=$sum|"
  rm -f "$standins"
  row "runtime installer, its SHA-256 given: $verdict, /qn" "$expected" \
    "The Windows Installer runtime $verdict its SHA-256: " "$pkg/setup.exe" SUMMED.INI /qn
  [ "$(lines "$standins" STANDIN)" = "$ran" ] || fail "SHA-256 $verdict: the runtime installer ran $(lines "$standins" STANDIN) times"
done

# The session's end while an installer runs (the runtime installer, which
# waits until released; it leaves the runtime old), driven with the messages
# Windows sends. When another program refused the end, the run goes on as
# if nothing had happened (and ends as the runtime left it: 1602); when the
# session really ends, setup keeps its restart shortcut for the next logon.
variant ENDS.INI "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=STANDIN.EXE 0 wait|"
for case in cancelled real; do
  rm -f "$standins" "$drive_c/release.txt" "$restarts"
  if [ $case = cancelled ]; then
    expected=1602; line="The Windows Installer installation did not complete successfully"
  else
    expected=$intermediate_reboot; line="UI Finish event was signalled"
  fi
  row "session end ($case) while the runtime installer runs, /qb" $expected "$line" \
    "$restart_probe" endsession "$setup_exe ENDS.INI /qb" 'C:\standins.txt' 'C:\release.txt' $case
  grep -q '^query: 1$' "$(last_out)" || fail "session end ($case): WM_QUERYENDSESSION not answered yes: $(cat "$(last_out)")"
  grep -q '^endsession: sent$' "$(last_out)" || fail "session end ($case): the messages were never sent"
  if [ $case = cancelled ]; then
    expect_lines "cancelled" "UI Received WM_QUERYENDSESSION message" "UI Received WM_ENDSESSION message" \
      "UI The session goes on" "$line"
    grep -q "Reboot detected" "$(last_log)" && fail "cancelled: setup took the question for the session's end"
    [ "$(shortcuts)" = 0 ] || fail "cancelled: a restart shortcut is left"
  else
    expect_lines "real" "UI Received WM_ENDSESSION message" "Reboot detected immediatedly" \
      "Worker thread exiting with status code: 00070669" "UI Finish event was signalled"
    [ "$(shortcuts)" = 1 ] || fail "session end: no restart shortcut"
  fi
  clean_slate
done

clean_slate "$product" "$nested"
# 3. A previous version's uninstaller fails: the run ends with its code and
# leaves no shortcut.
variant PREVIOUS.INI "" "[PreviousVersionUninstall]\nKMOldTool\n"
old_tool 1627
row "previous version's uninstaller fails (1627), /qn" 1627 "Unhooking reboot due to error or normal exit" \
  "$pkg/setup.exe" PREVIOUS.INI /qn
[ "$(shortcuts)" = 0 ] || fail "failed uninstall: a restart shortcut is left"
[ -f "$install_dir/kmtray.exe" ] && fail "failed uninstall: the product was installed"

# 4. The previous version's uninstaller asks for a restart (3010): a quiet
# setup starts it; or it has started one itself (1641): setup only ends.
for case in "3010 1" "1641 0"; do
  read -r code requested <<<"$case"
  clean_slate "$product"
  old_tool "$code uninstall KMOldTool"
  row "previous version's uninstaller exits $code, /qn" $intermediate_reboot "" "$pkg/setup.exe" PREVIOUS.INI /qn
  expect_lines "previous $code" "Uninstalling previous versions" "Removing application" \
    "Command Line = $standin $code uninstall KMOldTool" "Reboot detected immediatedly. WaitResult = 00000000" \
    "Worker thread exiting with status code: 00070669"
  [ "$(lines "$restarts" '^restart: ')" = "$requested" ] || fail "previous $code: restart requests: $(lines "$restarts" '^restart: ')"
  [ "$(shortcuts)" = 1 ] || fail "previous $code: no restart shortcut"
  logon_row "  the previous version's restart: the next logon" "PREVIOUS.INI.Intermediate"
  expect_installed "previous $code resumed"
  remove "$product"
done

clean_slate "$product" "$nested"
# A Windows Installer product that may not be removed stops a quiet run,
# without a window.
wine reg add "$uninstall_key\\KMOldTool" /v DisplayName /d "Keepmark Old Tool" /f >/dev/null 2>&1
wine reg add "$uninstall_key\\KMOldTool" /v WindowsInstaller /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$uninstall_key\\KMOldTool" /v NoRemove /t REG_DWORD /d 1 /f >/dev/null 2>&1
row "previous version that may not be removed, /qn" 1603 "Uninstalling previous versions" \
  "$restart_probe" drive "$setup_exe PREVIOUS.INI /qn"
no_window "previous without command /qn"
[ -f "$install_dir/kmtray.exe" ] && fail "previous without command /qn: the product was installed"
wine reg delete "$uninstall_key\\KMOldTool" /f >/dev/null 2>&1

clean_slate "$product" "$nested"
# 5. Incompatible software, uninstalled after the user agreed: a quiet run
# cannot ask and ends with 1603 without a window; with a window the question
# is answered Yes and its uninstaller asks for a restart.
variant INCOMPAT.INI "" "[IncompatibleAppUninstall]\nKMOldTool\n"
old_tool "3010 uninstall KMOldTool"
row "incompatible software to uninstall, /qn" 1603 "Uninstalling incompatible applications" \
  "$restart_probe" drive "$setup_exe INCOMPAT.INI /qn"
no_window "incompatible /qn"
reg_value "$uninstall_key\\KMOldTool" DisplayName >/dev/null || fail "incompatible /qn: the software was uninstalled"
rm -f "$restarts"
row "incompatible software uninstalled (Yes), exits 3010, /qb" $intermediate_reboot \
  "Initiating a reboot, so setup can resume" "$restart_probe" drive "$setup_exe INCOMPAT.INI /qb"
grep -q '^box: .*Keepmark Old Tool' "$(last_out)" || fail "incompatible /qb: no question naming the software"
[ "$(lines "$restarts" '^restart: ')" = 1 ] || fail "incompatible /qb: setup did not start the restart"
[ "$(shortcuts)" = 1 ] || fail "incompatible /qb: no restart shortcut"
logon_row "  the incompatible software's restart: the next logon" "INCOMPAT.INI.Intermediate"
expect_installed "incompatible resumed"
remove "$product"

clean_slate "$product" "$nested"
# 6. The main installation asks for a restart (the package schedules one
# whenever it installs). Wine's msiexec starts none and exits 3010, as
# Windows Installer does when it was told not to or its question was
# declined: setup does not overrule it and ends with 3010 (restart needed,
# none started).
cp "$pkg/keepmark.msi" "$pkg/kmreboot.msi"
msibuild "$pkg/kmreboot.msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
  VALUES ('ScheduleReboot', 'NOT REMOVE', 6700)" ||
  fail "the package that asks for a restart could not be made"
variant REBOOT.INI "s|^PackageName=.*|PackageName=kmreboot.msi|"
rm -f "$restarts"
row "main installation exits 3010, /qn" 3010 "Exiting with a reboot required after running the main installation" \
  "$pkg/setup.exe" REBOOT.INI /qn
expect_lines "main 3010" "Reboot signaled after running the main installation"
expect_installed "main 3010"
# The same version again, with REINSTALLMODE (Wine's msiexec cannot repair
# with /fomus, see setup_install): the maintenance installer asks too.
row "maintenance installer (REINSTALLMODE=omus) exits 3010, /qn" 3010 \
  "Exiting with a reboot required after running the maintenance installer" "$pkg/setup.exe" REBOOT.INI /qn REINSTALLMODE=omus
expect_lines "maintenance 3010" "The current version of the product is already installed" \
  "Launching the maintenance installer" "Running installer in maintenance mode"
grep -q 'Command Line = .*MSIEXEC" /I ".*\\kmreboot.msi" /qn REINSTALLMODE=omus$' "$(last_log)" ||
  fail "maintenance 3010: not the maintenance installer's command line"
grep -q "Running installer$" "$(last_log)" && fail "maintenance 3010: the main installer ran"
expect_installed "maintenance 3010"
[ -f "$restarts" ] && fail "main or maintenance 3010: setup restarted Windows"
remove "$product"

clean_slate "$product" "$nested"
# 7. A nested setup: first without a restart, then after the main
# installation's restart (the Final shortcut goes straight to the nested
# setup), then with ONEREBOOT (one restart at the very end, by setup).
sh "$ROOT/setup/tests/msi/make_packages.sh" "$work/msi" >/dev/null && cp "$work/msi/plain.msi" "$pkg/plain.msi" ||
  fail "the nested setup's package could not be made"
printf '[ProductInformation]\nPackageName=plain.msi\n[ProductFeatures]\nCore\n' >"$pkg/NESTED.INI"
variant WITHNEST.INI "" "[NestedInstaller]\n$nested,NESTED.INI,\n"
row "nested setup, /qn" 0 "Nested installer was launched" "$pkg/setup.exe" WITHNEST.INI /qn
expect_lines "nested" "Running installer" "Launching the nested installer" "Nested installer was launched" "Exiting normally"
grep -q 'Command Line = .*ODSK[0-9A-F]*\\SETUP.EXE" NESTED.INI /qn /~-$' "$(last_log)" ||
  fail "nested: not started from the copy with /~-"
expect_installed "nested"
expect_nested "nested"
remove "$product" "$nested"

variant REBOOTN.INI "s|^PackageName=.*|PackageName=kmreboot.msi|" "[NestedInstaller]\n$nested,NESTED.INI,\n"
row "nested setup, main installation exits 3010, /qn" 3010 \
  "Exiting with a reboot required after running the main installation" "$pkg/setup.exe" REBOOTN.INI /qn
expect_lines "nested 3010" "Hooking reboot before running the main installation" "Running installer" \
  "Reboot signaled after running the main installation"
[ -f "$restarts" ] && fail "nested 3010: setup restarted Windows itself"
[ -f "$nested_file" ] && fail "nested 3010: the nested setup ran before the restart"
logon_row "  the same, resumed at the nested setup" "REBOOTN.INI.Final"
expect_lines "nested resumed" "Starting the SETUP process at launching the nested installation" \
  "Launching the nested installer" "Nested installer was launched" "Exiting normally"
[ "$(grep -c 'Running installer$' "$(last_log)")" = 1 ] || fail "nested resumed: the main installation ran again"
expect_installed "nested resumed"
expect_nested "nested resumed"
remove "$product" "$nested"

# The nested setup itself restarts Windows (its previous version's
# uninstaller asks): the parent ends with 1641 and leaves the copy to the
# nested setup, whose own shortcut resumes it as the owner of the copy.
printf '[PreviousVersionUninstall]\nKMOldTool\n' | cat "$pkg/NESTED.INI" - >"$pkg/NESTED2.INI"
variant WITHNEST2.INI "" "[NestedInstaller]\n$nested,NESTED2.INI,\n"
rm -f "$restarts"
old_tool "3010 uninstall KMOldTool"
row "nested setup restarted by its previous version's uninstaller, /qn" 1641 \
  "Exiting due to intermediate reboot after launching the nested installer" "$pkg/setup.exe" WITHNEST2.INI /qn
expect_lines "nested restarted" "Nested installer was launched" "Process completed with exit code: 00070669" \
  "Exiting due to intermediate reboot after launching the nested installer" "Worker thread exiting with status code: 00000669"
[ -f "$install_dir/kmtray.exe" ] || fail "nested restarted: Keepmark is not installed"
[ "$(lines "$restarts" '^restart: ')" = 1 ] || fail "nested restarted: the nested setup did not start the restart"
rm -f "$restarts"
logon_row "  the same, the nested setup resumed at the next logon" "NESTED2.INI.Intermediate"
grep -qi "^shortcut: [^|]*|.*ODSK[0-9A-F]*\\\\setup.exe|NESTED2.INI /qn /~ *$" "$(last_out)" ||
  fail "nested restarted: the nested setup does not resume as the copy's owner: $(head -1 "$(last_out)")"
expect_installed "nested restarted, resumed"
expect_nested "nested restarted, resumed"
remove "$product" "$nested"

variant ONEREBOOT.INI "s|^PackageName=.*|PackageName=kmreboot.msi|" "[NestedInstaller]\n$nested,NESTED.INI,ONEREBOOT\n"
row "nested setup with ONEREBOOT, main installation exits 3010, /qn" 1641 \
  "Initiating reboot so the product will be functional" "$pkg/setup.exe" ONEREBOOT.INI /qn
expect_lines "onereboot" "Command Line = " "Reboots were suppressed, so a reboot will be required later" \
  "Nested installer was launched" "Initiating reboot so the product will be functional" \
  "Worker thread exiting with status code: 00000669"
expect_lines "onereboot (reboot thread)" "Initiating Reboot..." "Reboot initiated."
grep -q 'MSIEXEC.EXE" /i .*kmreboot.msi" /qn REBOOT=S SETUPLANGID=[0-9]*$' "$(last_log)" || fail "onereboot: the main installation was not told REBOOT=S"
[ "$(lines "$restarts" '^restart: ')" = 1 ] || fail "onereboot: the restart was not requested once"
[ "$(shortcuts)" = 0 ] || fail "onereboot: a restart shortcut is left"
expect_nested "onereboot"
remove "$product" "$nested"
rm -f "$restarts"
# At /qn+ setup asks before that restart: Yes restarts, No ends with 1602
# although the product is installed.
for case in "yes 1641 1" "no 1602 0"; do
  read -r answer expected requested <<<"$case"
  row "the same at /qn+, the restart question answered $answer" "$expected" \
    "Initiating reboot so the product will be functional" "$restart_probe" drive "$setup_exe ONEREBOOT.INI /qn+" "$answer"
  grep -q '^box: You must restart your system for the configuration changes made to Keepmark to take effect' \
    "$(last_out)" || fail "/qn+ $answer: no restart question"
  [ "$(lines "$restarts" '^restart: ')" = "$requested" ] || fail "/qn+ $answer: restart requests: $(lines "$restarts" '^restart: ')"
  expect_installed "/qn+ $answer"
  expect_nested "/qn+ $answer"
  remove "$product" "$nested"
  rm -f "$restarts"
done

clean_slate "$product" "$nested"
# 8. The main installation fails while the Final shortcut is in place (the
# package stops itself with an error action).
cp "$pkg/keepmark.msi" "$pkg/kmfail.msi"
msibuild "$pkg/kmfail.msi" -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`)
  VALUES ('StandInFailure', 19, '', 'This package refuses to install.')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
  VALUES ('StandInFailure', 'NOT Installed', 1450)" || fail "the failing package could not be made"
variant FAILING.INI "s|^PackageName=.*|PackageName=kmfail.msi|" "[NestedInstaller]\n$nested,NESTED.INI,\n"
row "nested setup pending, main installation fails, /qn" 1603 \
  "Exiting due to failure after running the main installation" "$pkg/setup.exe" FAILING.INI /qn
expect_lines "main fails" "Hooking reboot before running the main installation" \
  "Unhooking reboot after installing product" "Exiting due to failure after running the main installation"
[ "$(shortcuts)" = 0 ] || fail "main fails: a restart shortcut is left"

clean_slate "$product" "$nested"
# 9. The runtime installer downloaded from a web server: no runtime
# installer in the source folder, the address in the description. The
# stand-in runs but cannot bring the runtime up, so setup ends with 1602.
cp "$win/setup/setup_standin.exe" "$www/instmsiw.exe"
rm -f "$standins"
variant DOWNLOAD.INI "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=$server/slow/instmsiw.exe|"
row "runtime installer downloaded, /qn" 1602 "The Windows Installer installation did not complete successfully" \
  "$pkg/setup.exe" DOWNLOAD.INI /qn
expect_lines "download" "Installing Windows installer" "Scheduled" \
  "The Windows Installer installation did not complete successfully"
grep -q ' - Command Line = "C:\\.*\\MSI[0-9A-Fa-f]*\.tmp" /Q$' "$(last_log)" || fail "download: no command line for the download"
grep -q '\\MSI[0-9A-Fa-f]*\.tmp" /Q$' "$standins" 2>/dev/null || fail "download: the downloaded runtime installer did not run"
row "runtime installer downloaded, /qb (progress bar)" 1602 "" "$restart_probe" drive "$setup_exe DOWNLOAD.INI /qb"
progress=$(sed -n 's/^progress://p' "$(last_out)")
rows[-1]="${rows[-1]} positions:${progress}"
case " $progress " in *" 100 "*) ;; *) fail "download /qb: the progress bar never showed 100 (seen:$progress)" ;; esac
# A temporary folder with a space in its path: the downloaded file is
# started by its whole path, not as C:\Temp.exe (here a program that runs
# without a trace) followed by arguments.
saved_temp=$(reg_value 'HKCU\Environment' TEMP)
saved_tmp=$(reg_value 'HKCU\Environment' TMP)
mkdir -p "$drive_c/Temp Dir"
cp "$win/setup/setup_child.exe" "$drive_c/Temp.exe"
for name in TEMP TMP; do wine reg add 'HKCU\Environment' /v $name /t REG_SZ /d 'C:\Temp Dir' /f >/dev/null 2>&1; done
rm -f "$standins"
row "runtime installer downloaded into C:\\Temp Dir, /qn" 1602 "Installing Windows installer" \
  "$pkg/setup.exe" DOWNLOAD.INI /qn
grep -q 'Temp Dir\\MSI[0-9A-Fa-f]*\.tmp' "$standins" 2>/dev/null ||
  fail "download into C:\\Temp Dir: the downloaded runtime installer did not run"
wine reg add 'HKCU\Environment' /v TEMP /t REG_EXPAND_SZ /d "$saved_temp" /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v TMP /t REG_EXPAND_SZ /d "$saved_tmp" /f >/dev/null 2>&1
rm -f "$drive_c/Temp.exe"

variant NODOWNLOAD.INI "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=$server/missing/instmsiw.exe|"
row "runtime installer not downloadable, /qn" 1603 "Installing Windows installer" \
  "$restart_probe" drive "$setup_exe NODOWNLOAD.INI /qn"
no_window "no download /qn"
[ "$(shortcuts)" = 0 ] || fail "download: a restart shortcut is left"
requests=$(python3 -c "import urllib.request,sys; print(urllib.request.urlopen(sys.argv[1]).read().decode())" "$server/_requests")
grep -q '^/slow/instmsiw.exe$' <<<"$requests" || fail "download: the server saw no request for the runtime installer"

# 10. A previous version whose uninstall (MSIEXEC) asks for a restart, with
# REBOOT=ReallySuppress on setup's command line in another case: MSIEXEC is
# told so, nothing restarts, the install goes on and the run ends with 3010
# (a restart is needed, none was started).
cp "$pkg/plain.msi" "$pkg/plainreboot.msi"
msibuild "$pkg/plainreboot.msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
  VALUES ('ScheduleReboot', 'REMOVE', 6700)" || fail "the package whose removal asks for a restart could not be made"
run msiexec /i "$(win_path "$pkg/plainreboot.msi")" /qn || fail "plainreboot.msi did not install"
variant PREVMSI.INI "" "[PreviousVersionUninstall]\n$nested\n"
rm -f "$restarts"
row "previous version's MSIEXEC uninstall exits 3010, /qn reboot=reallysuppress" 3010 \
  "Exiting normally, with a reboot required" "$pkg/setup.exe" PREVMSI.INI /qn reboot=reallysuppress
expect_lines "previous 3010 suppressed" "Uninstalling previous versions" "MSIEXEC\" /x $nested /qn REBOOT=R" \
  "Reboots were suppressed, so a reboot will be required later" "Running installer" \
  "Exiting normally, with a reboot required"
[ -f "$restarts" ] && fail "previous 3010 suppressed: setup restarted Windows"
[ -f "$nested_file" ] && fail "previous 3010 suppressed: the previous version is still installed"
expect_installed "previous 3010 suppressed"
remove "$product"

# 11. Blanks in every path setup handles, for real: the source folder
# "C:\Source Dir With Blanks", the temporary folder "C:\Temp Dir" and so the
# copy, the nested setup and the runtime installer started from it. Wine
# finds a program along an unquoted path with blanks, so the log's command
# lines are checked too: every program in quotes, by its whole path.
blanks="$drive_c/Source Dir With Blanks"
mkdir -p "$blanks" "$drive_c/Temp Dir"
cp "$pkg/setup.exe" "$pkg/keepmark.msi" "$pkg/STANDIN.EXE" "$pkg/plain.msi" "$pkg/NESTED.INI" "$blanks/"
printf '[NestedInstaller]\n%s,NESTED.INI,\n' "$nested" | cat "$pkg/SETUP.INI" - >"$blanks/SETUP.INI"
saved_temp=$(reg_value 'HKCU\Environment' TEMP)
saved_tmp=$(reg_value 'HKCU\Environment' TMP)
for name in TEMP TMP; do wine reg add 'HKCU\Environment' /v $name /t REG_SZ /d 'C:\Temp Dir' /f >/dev/null 2>&1; done
restart_windows
copy='C:\\Temp Dir\\ODSK[0-9A-F]*'
# Started by its Windows path: a path below the checkout would become T:\.
blanks_setup='C:\Source Dir With Blanks\setup.exe'
row "from C:\\Source Dir With Blanks, TEMP at C:\\Temp Dir, nested setup, /qn" 0 "Exiting normally" \
  "$blanks_setup" /qn
expect_lines "blanks" "Module filename = C:\\Source Dir With Blanks\\setup.exe" "Running installer" \
  "Launching the nested installer" "Exiting normally"
grep -q 'Command Line = "C:\\.*\\MSIEXEC.EXE" /i "C:\\Source Dir With Blanks\\keepmark.msi" /qn SETUPLANGID=[0-9]*$' "$(last_log)" ||
  fail "blanks: the package in the source folder is not quoted whole"
grep -q "Command Line = \"$copy\\\\SETUP.EXE\" NESTED.INI /qn /~-$" "$(last_log)" ||
  fail "blanks: the nested setup is not started from the copy in C:\\Temp Dir by its quoted path"
expect_installed "blanks"
expect_nested "blanks"
remove "$product" "$nested"

# The same source with the runtime installer asking for a restart: it runs
# from the copy in C:\Temp Dir, and the next logon resumes from that copy,
# which installs Keepmark and the nested product from there.
sed "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=STANDIN.EXE 3010 ini BLANKS.INI ProductInformation MsiVersion 2.0|" \
  "$blanks/SETUP.INI" >"$blanks/BLANKS.INI"
rm -f "$restarts" "$standins"
row "the same with the runtime installer (3010), /qn" $intermediate_reboot \
  "Initiating a reboot, so the Windows Installer will be functional" "$blanks_setup" BLANKS.INI /qn
grep -q "Command Line = \"$copy\\\\STANDIN.EXE\" 3010 ini BLANKS.INI ProductInformation MsiVersion 2.0 /Q$" "$(last_log)" ||
  fail "blanks, runtime: the runtime installer is not started from the copy by its quoted path"
grep -q '^"C:\\Temp Dir\\ODSK[0-9A-F]*\\STANDIN.EXE" 3010 ' "$standins" 2>/dev/null ||
  fail "blanks, runtime: the runtime installer did not run from the copy"
logon_row "  the same, resumed from the copy in C:\\Temp Dir" "BLANKS.INI.Intermediate"
grep -q "^shortcut: [^|]*|C:\\\\Temp Dir\\\\ODSK[0-9A-F]*\\\\setup.exe|BLANKS.INI /qn /~$" "$(last_out)" ||
  fail "blanks, runtime: the shortcut does not start the copy in C:\\Temp Dir: $(head -1 "$(last_out)")"
grep -q "Command Line = \"C:\\\\.*\\\\MSIEXEC.EXE\" /i \"$copy\\\\keepmark.msi\" /qn SETUPLANGID=[0-9]*$" "$(last_log)" ||
  fail "blanks, resumed: the package in the copy is not quoted whole"
grep -q "Command Line = \"$copy\\\\SETUP.EXE\" NESTED.INI /qn /~-$" "$(last_log)" ||
  fail "blanks, resumed: the nested setup is not started by its quoted path"
expect_installed "blanks resumed"
expect_nested "blanks resumed"
remove "$product" "$nested"
wine reg add 'HKCU\Environment' /v TEMP /t REG_EXPAND_SZ /d "$saved_temp" /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v TMP /t REG_EXPAND_SZ /d "$saved_tmp" /f >/dev/null 2>&1
rm -f "$restarts"

print_rows setup_restart
