# Shared by setup's end-to-end tests, sourced after win (the Windows build
# tree) and work (a scratch folder) are set: makes Keepmark's package in
# $pkg, copies the bench prefix to a throwaway one ($prefix, removed at the
# end, also when the test is interrupted or killed) with a display of its
# own, and gives the helpers below. Each run goes through the bench's
# wine-run.sh.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT
. "$ROOT/bench/env.sh"
. "$ROOT/bench/throwaway-prefix.sh"

rm -rf "$work"
mkdir -p "$work"
pkg=$work/package
"$ROOT/package/make_package.sh" "$pkg" "$win" || { echo "FAIL: the package could not be made"; exit 1; }

prefix=$work/prefix
throwaway_prefix "$prefix" || exit 1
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
install_dir="$drive_c/Program Files/Orvane/Keepmark"
log_file=$drive_c/SETUP.LOG
product='{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C11}'

# One value of a key, as reg.exe shows it.
reg_value() {
  local which=(/v "$2")
  [ "$2" = "(Default)" ] && which=(/ve)
  wine reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]*/, ""); print; found = 1 } END { exit !found }'
}
expect_value() {
  local got
  got=$(reg_value "$1" "$2") || { fail "no value $2 under $1"; return; }
  [ "$got" = "$3" ] || fail "$1 $2 is '$got', expected '$3'"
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
