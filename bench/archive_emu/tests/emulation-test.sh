#!/usr/bin/env bash
# The archive-bit emulation through its hooks: each step is a process of its
# own (kmattrib.exe), so every step also reads what the one before wrote.
# kmattrib show prints a file's bit as FindFirstFileW/FindNextFileW,
# FindFirstFileA, GetFileAttributesW, GetFileAttributesExW and its handle
# read it (A: set, -: clear). Last, kmscan counts what was cleared.
set -uo pipefail
run=$1 kmattrib=$2 kmscan=$3 work=$4
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
export KM_ARCHIVE_EMU=1 KM_ARCHIVE_STATE_FILE=$work/state
vol=$work/volume
rm -rf "$work"; mkdir -p "$vol/sub" "$vol/folder" "$vol/uni"
printf 'x' >"$vol/plain.txt"; printf 'yy' >"$vol/sub/deep.txt"
printf 'z' >"$vol/uni/日本語-ünï.txt"
# A path of more than 260 characters, reached through \\?\.
segment=$(printf 'x%.0s' {1..60})
long=long/1$segment/2$segment/3$segment/4$segment/5$segment
mkdir -p "$vol/$long"; printf 'l' >"$vol/$long/far.txt"
longwin='\\?\D:\'${long//\//\\}'\far.txt'
uni='uni\\u65e5\u672c\u8a9e-\u00fcn\u00ef.txt'  # as kmattrib spells it
km() { "$run" --drive "d:=$vol" "$kmattrib" "$@" 2>&1; }
bits() { km show 'D:\' | grep -E "^$1 " | awk '{ print $NF }'; }

before=$(km show 'D:\')
check "before: every file reads archive, every way" "grep -q '^4 files, 4 with the archive bit' <<<\"\$before\" &&
  [ \$(grep -c ' AAAAA\$' <<<\"\$before\") = 4 ]"
km -a 'D:\' >/dev/null
after=$(km show 'D:\')
check "cleared: no file reads archive, every way (non-ANSI and long names too)" \
  "grep -q '^4 files, 0 with the archive bit' <<<\"\$after\" && grep -q '^plain.txt -----\$' <<<\"\$after\" &&
   grep -qxF '$uni -----' <<<\"\$after\" && grep -q '^long.*far.txt -----\$' <<<\"\$after\""
folders_before=$(grep -F '\ ' <<<"$before"); folders_after=$(grep -F '\ ' <<<"$after")
check "folders are as they were" '[ -n "$folders_before" ] && [ "$folders_before" = "$folders_after" ]'
check "the state lives outside the volume" "[ -s '$work/state' ] && ! grep -rqs keepmark-archive-state '$vol'"

sleep 0.05; printf 'more' >>"$vol/plain.txt"
check "a write from the Linux side sets it again" "[ \"\$(bits plain.txt)\" = AAAAA ]"
"$run" --drive "d:=$vol" cmd /c 'echo more>>D:\sub\deep.txt' >/dev/null 2>&1
check "a write from a Windows program sets it again" "[ \"\$(bits 'sub.deep.txt')\" = AAAAA ]"
check "a file left alone stays clear" "[ \"\$(bits 'uni.+txt')\" = ----- ]"

km +a "$longwin" >/dev/null
check "attrib +a through \\\\?\\ is remembered" "[ \"\$(bits 'long.*far.txt')\" = AAAAA ]"
km -a "$longwin" >/dev/null
check "and cleared again" "[ \"\$(bits 'long.*far.txt')\" = ----- ]"

# The census through the engine, a DLL that CoCreateInstance loads later.
out=$("$run" --drive "d:=$vol" "$kmscan" --json --force D: 2>/dev/null)
check "kmscan counts the 2 files still clear as protected" "python3 - \"\$out\" <<'PY'
import json, sys
d = json.loads(sys.argv[1])[0]
assert d['files'] == 4 and d['files_protected'] == 2, d
PY"
[ $fail = 0 ] && echo "archive_emu_test: passed"
exit $fail
