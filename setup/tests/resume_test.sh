#!/usr/bin/env bash
# Setup resumed after restarts in the middle of its run ends where a run
# without a restart ends: the same install folder, Run and App Paths
# entries and class registrations, kmtray started the same way at the end
# (install_snapshot.py), and nothing of the resume left: no restart
# shortcut, no temporary copy once the last restart has come. Each case is a
# real run in a throwaway copy of the bench prefix, from a state without
# Keepmark; a restart is what it is to the session (every process ends),
# then restart_probe opens the shortcut as the next logon does.
#   resume_test.sh WINBUILD WORKDIR
set -uo pipefail
win=${1:?usage: resume_test.sh WINBUILD WORKDIR}
work=${2:?usage: resume_test.sh WINBUILD WORKDIR}
. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
. "$ROOT/setup/tests/restart_lib.sh"

# The bench prefix has the engine registered by the tests' regsvr32; a
# Windows that never had Keepmark has not.
wine reg delete 'HKCR\CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}' /f >/dev/null 2>&1

# NAME: the install's state, after a restart (every process, kmtray
# included, ends; the registry reaches the disk; the next session's start
# carries out the deletions setup scheduled for the restart).
install_snapshot() {
  restart_windows
  wine cmd /c exit >/dev/null 2>&1
  restart_windows
  python3 "$ROOT/setup/tests/install_snapshot.py" "$prefix" "$install_dir" "$(last_log)" >"$work/$1.snap"
  echo "restart shortcuts: $(shortcuts)" >>"$work/$1.snap"
  echo "temporary copies: $(find "$drive_c/users" "$drive_c/windows/temp" -maxdepth 5 -name 'ODSK*' 2>/dev/null | wc -l)" \
    >>"$work/$1.snap"
}
# The snapshot NAME is the uninterrupted run's; the difference, when not.
expect_snapshot() {
  install_snapshot "$1"
  if ! diff -u "$work/uninterrupted.snap" "$work/$1.snap" >"$work/$1.diff"; then
    fail "$1: the install differs from the uninterrupted one:"
    cat "$work/$1.diff"
  fi
}

# The uninterrupted run.
row "uninterrupted, /qn" 0 "Exiting normally" "$pkg/setup.exe" /qn
install_snapshot uninterrupted
for line in '^file kmtray.exe ' '^started .*kmtray.exe" /r$' '^restart shortcuts: 0$' '^temporary copies: 0$' \
            '^key Software\\Classes\\CLSID\\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}$'; do
  grep -q "$line" "$work/uninterrupted.snap" || fail "the uninterrupted run's snapshot has no line $line"
done

# For description $1: the Windows Installer runtime asks for a restart
# (3010) and, once setup resumed, is new enough (the stand-in writes the
# version into the description it ran beside).
runtime() {
  echo "s|^MsiVersion=.*|MsiVersion=99.0\nNTMsiInstaller=STANDIN.EXE 3010 ini $1 ProductInformation MsiVersion 2.0|"
}
# A previous version whose uninstaller asks for a restart (3010).
previous="[PreviousVersionUninstall]\nKMOldTool\n"
variant RUNTIME.INI "$(runtime RUNTIME.INI)"
variant PREVIOUS.INI "" "$previous"
variant TWICE.INI "$(runtime TWICE.INI)" "$previous"
# A source folder setup cannot copy: a folder whose path does not fit.
unfit=$pkg/$(printf 'x%.0s' $(seq 1 240))

# Each case: the description, the level, a previous version (yes or no),
# whether the copy fails, the restarts. Every restart is set off by setup
# itself (recorded), and every run up to the last ends with 0x70669.
cases=(
  "PREVIOUS.INI /qn yes copies 1 previous version's uninstaller restarts"
  "TWICE.INI /qn yes copies 2 runtime installer, then previous version's uninstaller restart"
  "TWICE.INI /qb yes copies 2 the same, watched (the runtime's restart asks nothing)"
  "RUNTIME.INI /qn no fails 1 runtime installer restarts, the source could not be copied"
)
for case in "${cases[@]}"; do
  read -r ini level old copy times what <<<"$case"
  clean_slate "$product"
  [ "$old" = yes ] && old_tool "3010 uninstall KMOldTool"
  [ "$copy" = fails ] && mkdir -p "$unfit"
  # At /qb the runs are watched: every window and question box seen.
  answer=
  [ "$level" = /qb ] && answer=yes
  first=$((${#rows[@]} + 1))
  if [ -n "$answer" ]; then
    row "$what, $level" $intermediate_reboot "" "$restart_probe" drive "$setup_exe $ini $level"
  else
    row "$what, $level" $intermediate_reboot "" "$pkg/setup.exe" "$ini" "$level"
  fi
  for n in $(seq 1 "$times"); do
    [ "$(shortcuts)" = 1 ] || fail "$what: no restart shortcut before restart $n"
    expected=$intermediate_reboot
    [ "$n" = "$times" ] && expected=0
    logon_row "  resumed after restart $n" "$ini.Intermediate" $expected $answer
    expect_lines "resumed $n ($what)" "Starting the SETUP process from the beginning"
  done
  [ "$(lines "$restarts" '^restart: ')" = "$times" ] ||
    fail "$what: $(lines "$restarts" '^restart: ') restarts set off, expected $times"
  if [ "$copy" = fails ]; then
    rm -rf "$unfit"
    grep -q 'Path too long to copy' "$work/log.$first" || fail "$what: the source was copied"
    grep -q "^shortcut: [^|]*|$(win_path "$pkg" | sed 's/\\/\\\\/g')\\\\setup.exe|$ini $level /~-$" "$(last_out)" ||
      fail "$what: the shortcut does not resume from the source as the copy-failed run: $(head -1 "$(last_out)")"
    [ -f "$pkg/setup.exe" ] && [ -f "$pkg/keepmark.msi" ] || fail "$what: the resumed run removed its source"
  fi
  if [ -n "$answer" ]; then
    # The level came along: each resumed run showed its waiting dialog and
    # asked only the previous version's question, never the restart's.
    for n in $(seq $((first + 1)) ${#rows[@]}); do
      grep -q '^window: ' "$work/out.$n" || fail "$what: resumed run $((n - first)) showed no window"
    done
    boxes=$(cat "$work/out.$first" $(seq -f "$work/out.%g" $((first + 1)) ${#rows[@]}) | grep '^box: ')
    [ "$(grep -c . <<<"$boxes")" = 1 ] && grep -q 'Keepmark Old Tool' <<<"$boxes" ||
      fail "$what: the questions asked were not just the previous version's: $boxes"
  fi
  expect_snapshot "$(tr -c 'A-Za-z0-9\n' _ <<<"$ini$level")"
done

print_rows setup_resume
