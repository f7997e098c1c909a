# Shared by the restart and resume tests, sourced after install_lib.sh:
# setup.exe in $pkg is the recording build (a restart it asks for is written
# to $restarts instead), STANDIN.EXE beside it the stand-in installer
# (standin.cpp), and the helpers below drive restarts as Windows would.

cp "$win/setup/setup_recording.exe" "$pkg/setup.exe"
cp "$win/setup/setup_standin.exe" "$pkg/STANDIN.EXE"
standin=$(win_path "$pkg/STANDIN.EXE")
restart_probe=$win/setup/restart_probe.exe
export KM_RESTART_RECORD='C:\restarts.txt' KM_STANDIN_RECORD='C:\standins.txt' KM_STANDIN_RELEASE='C:\release.txt'
restarts=$drive_c/restarts.txt
standins=$drive_c/standins.txt
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
intermediate_reboot=$((0x70669))

# NAME [SED-EXPRESSION [SECTION-TEXT]]: a setup description made from
# Keepmark's, with lines changed and sections added.
variant() {
  sed "${2:-}" "$pkg/SETUP.INI" >"$pkg/$1"
  [ -z "${3:-}" ] || printf '%b' "$3" >>"$pkg/$1"
}
# How many lines of file $1 match $2 (0 without the file).
lines() {
  local n=0
  [ -f "$1" ] && n=$(tr -d '\r' <"$1" | grep -c "${2:-}")
  echo "${n:-0}"
}
shortcuts() { find "$drive_c/users" -name 'Orvane Installdeck Setup.lnk' | wc -l; }
# Files left in temporary copies. A restarted run owns the copy it runs
# from; its own setup.exe is still running when it removes the copy, so that
# file and the folder wait for the next restart (MoveFileEx).
copy_files() {
  find "$drive_c/users" "$drive_c/windows/temp" "$drive_c/Temp Dir" -path '*/ODSK*/*' ! -iname setup.exe 2>/dev/null |
    wc -l
}
last_log() { echo "$work/log.${#rows[@]}"; }
last_out() { echo "$work/out.${#rows[@]}"; }
# The log of the last row has each line, in this order.
expect_lines() {
  local what=$1 log
  log=$(last_log)
  shift
  local at=0 line n
  for line in "$@"; do
    n=$(grep -nF -- "$line" "$log" | cut -d: -f1 | awk -v after="$at" '$1 > after { print; exit }')
    [ -n "$n" ] || { fail "$what: no line '$line' (in order) in the log"; return; }
    at=$n
  done
}
# A restart: every process of the session ends.
restart_windows() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
# A quiet run ran through the probe showed nothing.
no_window() {
  grep -q '^window:' "$(last_out)" && fail "$1: a window was shown: $(grep '^window:' "$(last_out)" | head -3)"
}
# The restart shortcut as the next logon opens it: its description is $2.
# $3: the status that run ends with (0 unless it restarts again); $4: yes or
# no to watch its windows and answer its question boxes (restart_probe
# drive), none to let it run unwatched. A run that ends normally from a
# temporary copy schedules that copy's deletion.
logon_row() {
  local expected=${3:-0} line="Exiting normally"
  [ "$expected" = 0 ] || line=""
  restart_windows
  row "$1" "$expected" "$line" "$restart_probe" logon ${4:+"$4"}
  grep -q "^shortcut: $2|" "$(last_out)" || fail "$1: the shortcut's description is not $2: $(head -1 "$(last_out)")"
  if [ "$expected" = 0 ] && grep -q '^shortcut: [^|]*|.*\\ODSK[0-9A-F]*\\' "$(last_out)"; then
    grep -q 'Scheduled ".*\\ODSK[0-9A-F]*" for deletion using MoveFileEx()' "$(last_log)" ||
      fail "$1: the copy it ran from is not scheduled for deletion"
  fi
}
# An old tool's Uninstall entry whose uninstaller is the stand-in with $1.
old_tool() {
  wine reg add "$uninstall_key\\KMOldTool" /v DisplayName /d "Keepmark Old Tool" /f >/dev/null 2>&1
  wine reg add "$uninstall_key\\KMOldTool" /v UninstallString /d "$standin $1" /f >/dev/null 2>&1
}
# Whether the machine's registry has the key (below HKEY_LOCAL_MACHINE),
# read from the prefix's file: right after restart_windows, which writes it.
has_key() {
  grep -qiF "[${1//\\/\\\\}]" "$prefix/system.reg"
}
# What a scenario may have left for the next one: a restart due (every
# process ends), restart shortcuts, temporary copies, the records, and the
# products named (uninstalled when installed); the old tool's entry stays,
# each scenario that names it writes it anew. Scenarios start from here, so
# that one that fails does not make the next ones fail too.
clean_slate() {
  restart_windows
  local code
  for code in "$@"; do
    if has_key "Software\Microsoft\Windows\CurrentVersion\Uninstall\\$code"; then
      run msiexec /x "$code" /qn || fail "msiexec /x $code failed"
      restart_windows
    fi
  done
  find "$drive_c/users" -name 'Orvane Installdeck Setup.lnk' -delete
  find "$drive_c/users" "$drive_c/windows/temp" -maxdepth 5 -type d -name 'ODSK*' -prune -exec rm -rf {} + 2>/dev/null
  rm -f "$restarts" "$standins" "$drive_c/release.txt"
}
