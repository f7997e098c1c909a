# Shared by setup's end-to-end tests, sourced after win (the Windows build
# tree) and work (a scratch folder) are set: makes Keepmark's package in
# $pkg, copies the bench prefix to a throwaway one ($prefix, removed at the
# end, also when the test is interrupted or killed) with a display of its
# own, and gives the helpers below. Each run goes through the bench's
# wine-run.sh. With KM_WINEARCH=win64 the throwaway prefix is a 64-bit one,
# where our 32-bit package installs into "Program Files (x86)" and writes
# the 32-bit registry view.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT
. "$ROOT/bench/env.sh"
. "$ROOT/bench/throwaway-prefix.sh"

rm -rf "$work"
mkdir -p "$work"
pkg=$work/package
"$ROOT/package/make_package.sh" "$pkg" "$win" || { echo "FAIL: the package could not be made"; exit 1; }

prefix=$work/prefix
if [ "${KM_WINEARCH:-}" = win64 ]; then
  throwaway_prefix64 "$prefix" || exit 1
  program_files="Program Files (x86)" reg_view=(/reg:32)
else
  throwaway_prefix "$prefix" || exit 1
  program_files="Program Files" reg_view=()
fi
# A display of its own too: these runs go on beside the other Windows tests,
# whose screenshots must not catch a window of theirs.
. "$ROOT/bench/display.sh"
trap 'private_display_stop; throwaway_prefix_remove' EXIT
private_display 1024x768x24 || exit 1

status=0
fail() { echo "FAIL: $*"; status=1; }
run() { "$ROOT/bench/wine-run.sh" "$@" >>"$work/runs.out" 2>&1; }
win_path() { to_windows_path "$1"; }
setup_exe=$(win_path "$pkg/setup.exe")
probe=$win/setup/install_probe.exe
drive_c=$prefix/drive_c
install_dir="$drive_c/$program_files/Orvane/Keepmark"
log_file=$drive_c/SETUP.LOG
product='{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C11}'

# One value of a key (in the view our package writes), as reg.exe shows it.
reg_value() {
  local which=(/v "$2")
  [ "$2" = "(Default)" ] && which=(/ve)
  wine reg query "$1" "${which[@]}" "${reg_view[@]}" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]*/, ""); print; found = 1 } END { exit !found }'
}
expect_value() {
  local got
  got=$(reg_value "$1" "$2") || { fail "no value $2 under $1"; return; }
  [ "$got" = "$3" ] || fail "$1 $2 is '$got', expected '$3'"
}

# The registry's key names and the file tree, to compare after an uninstall.
snapshot() {
  wineserver -w 2>/dev/null
  cat "$prefix/system.reg" "$prefix/user.reg" | grep '^\[' | sed 's/\] [0-9]*$/]/' | sort >"$work/$1.keys"
  (cd "$drive_c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune -o -path ./windows/Installer -prune \
     -o -name SETUP.LOG -prune -o -print | sort) >"$work/$1.files"
}

# What an uninstall left that the snapshot "before" did not have.
expect_nothing_left() {
  snapshot after
  # The Windows Installer's own empty bookkeeping keys are not the package's.
  comm -13 "$work/before.keys" "$work/after.keys" | grep -v 'Installer\\\\' >"$work/keys.left"
  if [ -s "$work/keys.left" ]; then
    fail "keys left after the uninstall:"; head -40 "$work/keys.left"
  fi
  # The update engine's database and log, which kmtray writes in the user's
  # application data when it runs (setup starts it at the end), are the user's
  # and stay; whether the clean prefix has them already depends on which tests
  # ran there.
  comm -13 "$work/before.files" "$work/after.files" |
    grep -Ev '^\./users/[^/]+/AppData/Roaming/Orvane(/Patchwell(/pwldb\.dat|/pwlsrv\.log)?)?$' >"$work/files.left"
  if [ -s "$work/files.left" ]; then
    fail "files left after the uninstall:"; head -40 "$work/files.left"
  fi
}

# Every class created by CLSID in a fresh process, through the interfaces kmtray asks for.
expect_classes_creatable() {
  local pair
  for pair in '{5DC98F2D-9109-11D3-9EC5-0050041C9F05} {5DC98F2C-9109-11D3-9EC5-0050041C9F05}' \
              '{E2F2B592-B326-11D3-B22A-00C04F68FC09} {E2F2B591-B326-11D3-B22A-00C04F68FC09}' \
              '{C8373FCA-E31B-11D3-A08C-00C04F68FC09}' '{C6173BC5-55C5-11D3-80B8-005004AD33D2}' \
              '{87B48552-2B44-11D4-813B-005004AD33D2}'; do
    # shellcheck disable=SC2086
    run "$probe" create $pair || fail "class $pair cannot be created"
  done
}

rows=()
# row DESCRIPTION EXPECTED-STATUS LOG-LINE COMMAND...: one real run with the
# setup log on; its log is kept as $work/log.N (N = the row's number) and
# what the command printed as $work/out.N.
row() {
  local what=$1 expected=$2 line=$3
  shift 3
  rm -f "$log_file"
  local out=$work/out.$((${#rows[@]} + 1))
  OVSETUP=LOG "$ROOT/bench/wine-run.sh" "$@" >"$out" 2>&1
  local code=$?
  cat "$out" >>"$work/runs.out"
  local log=$work/log.$((${#rows[@]} + 1))
  tr -d '\r' <"$log_file" >"$log" 2>/dev/null
  # wine-run gives 255 for codes above 255; the log names every status.
  local logged
  logged=$(sed -n 's/.*Worker thread exiting with status code: \([0-9A-F]*\)$/\1/p' "$log" | tail -1)
  local shown=$expected
  [ "$expected" -gt 65535 ] && shown=$(printf '%08X' "$expected")
  rows+=("$(printf '| %-66s | %-8s | %-8s |' "$what" "$shown" "${logged:-none}")")
  local ok=0
  [ "$code" = "$expected" ] && ok=1
  if [ "$code" = 255 ] && [ -n "$logged" ] && [ $((16#$logged)) = "$expected" ]; then ok=1; fi
  [ $ok = 1 ] || fail "$what: exit code $code (logged ${logged:-none}), expected $expected"
  if [ -n "$line" ] && ! grep -qF -- "$line" "$log"; then
    fail "$what: the log has no line '$line'"
  fi
}

# The exit-code table, and the verdict as the exit status.
print_rows() {
  echo "| run                                                                | expected | status   |"
  echo "|--------------------------------------------------------------------|----------|----------|"
  printf '%s\n' "${rows[@]}"
  [ $status = 0 ] && echo "$1: passed" || { echo "--- runs"; tail -60 "$work/runs.out"; }
  return $status
}
