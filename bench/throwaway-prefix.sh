# Sourced by scripts that need a throwaway copy of a Wine prefix (after
# bench/env.sh, which picks the bench prefix):
#
#   throwaway_prefix DIR [FROM]   copies FROM (default: $WINEPREFIX, the bench
#                                 prefix) to DIR and exports KM_WINEPREFIX and
#                                 WINEPREFIX as DIR
#   throwaway_prefix64 DIR        the same with a copy of the 64-bit template
#                                 prefix (made once, by bench/prefix.sh), and
#                                 exports WINEARCH=win64
#   throwaway_prefix_remove       stops DIR's wineserver (and so every Wine
#                                 process of DIR) and removes DIR; idempotent
#
# throwaway_prefix sets an EXIT trap that calls throwaway_prefix_remove, and
# makes INT, TERM and HUP exit through it. A script with cleanup of its own
# sets its own EXIT trap afterwards and calls throwaway_prefix_remove from it,
# last: the removal waits (up to 20 s) for every process started with the copy
# as WINEPREFIX to end, so one the script keeps running (a display) is ended
# first.
# bash runs a trap only once the foreground command has returned, so a script
# that must answer TERM at once runs its long command as `cmd & wait $!`.
# A script killed outright (ctest kills a test with SIGKILL on its timeout)
# runs no trap: a watcher process started with the copy removes it, and stops
# its wineserver, as soon as the script is gone. The watcher is a background
# job of the script, so the script waits for its own jobs by id, never with a
# bare `wait`.

# True while a process other than this shell was started with WINEPREFIX=$1
# (builtins only, so that the scan does not find itself).
_throwaway_prefix_in_use() {
  local environ var
  for environ in /proc/[0-9]*/environ; do
    [ "${environ#/proc/}" = "$BASHPID/environ" ] && continue
    while IFS= read -r -d '' var; do
      [ "$var" = "WINEPREFIX=$1" ] && return 0
    done 2>/dev/null <"$environ"
  done
  return 1
}

# The cleanup itself, for the script and for its watcher. Once the wineserver
# is gone, the scripts still running on the copy (a session, a wine-run) end
# on their own; they are waited for, since a wineserver call of theirs after
# the removal would make the folder again.
_throwaway_prefix_clean() {
  case "$1" in ''|/) return 1 ;; esac
  if [ -d "$1" ]; then
    WINEPREFIX=$1 wineserver -k 2>/dev/null
    WINEPREFIX=$1 wineserver -w 2>/dev/null
    local _
    for _ in $(seq 1 100); do _throwaway_prefix_in_use "$1" || break; sleep 0.2; done
  fi
  rm -rf "$1"
}

throwaway_prefix() {
  local dir=${1:?usage: throwaway_prefix DIR [FROM]} from=${2:-$WINEPREFIX}
  throwaway_prefix_remove
  # A copy an earlier run left behind (it may still have a wineserver).
  _throwaway_prefix_clean "$dir"
  mkdir -p "$(dirname "$dir")"
  _throwaway_prefix_dir=$dir
  trap throwaway_prefix_remove EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  local owner=$BASHPID
  # Away from the caller's output, so that ctest does not wait for it.
  ( while kill -0 "$owner" 2>/dev/null; do sleep 1; done
    _throwaway_prefix_clean "$dir" ) </dev/null >/dev/null 2>&1 &
  _throwaway_prefix_watcher=$!
  # The template is the prefix the other lane's tests run in: a scratch file
  # of theirs may vanish in the middle of the copy, so a failed copy is made
  # again (the prefix itself does not change while they run).
  local try
  for try in 1 2 3; do
    cp -a "$from" "$dir" 2>"$dir.copy-errors" && break
    rm -rf "$dir"
    [ "$try" = 3 ] && { cat "$dir.copy-errors" >&2; rm -f "$dir.copy-errors"
                        echo "throwaway_prefix: could not copy $from to $dir" >&2; return 1; }
  done
  rm -f "$dir.copy-errors"
  export KM_WINEPREFIX=$dir WINEPREFIX=$dir
}

throwaway_prefix_remove() {
  if [ -n "${_throwaway_prefix_watcher:-}" ]; then
    kill "$_throwaway_prefix_watcher" 2>/dev/null
    wait "$_throwaway_prefix_watcher" 2>/dev/null
    _throwaway_prefix_watcher=
  fi
  [ -n "${_throwaway_prefix_dir:-}" ] || return 0
  _throwaway_prefix_clean "$_throwaway_prefix_dir"
  _throwaway_prefix_dir=
}

throwaway_prefix64() {
  local dir=${1:?usage: throwaway_prefix64 DIR} template=$BUILD/wine/prefix64
  # One maker at a time; the others wait and then find it made.
  ( flock 8 && KM_WINEARCH=win64 KM_WINEPREFIX=$template "$ROOT/bench/prefix.sh" ) 8>"$BUILD/wine/prefix64.lock" ||
    { echo "throwaway_prefix64: the 64-bit prefix could not be made" >&2; return 1; }
  export WINEARCH=win64 KM_WINEARCH=win64
  throwaway_prefix "$dir" "$template"
}
