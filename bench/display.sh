# Sourced by the bench scripts: a private Xvfb display.
#
#   private_display GEOMETRY   starts Xvfb on the first free display from :90
#                              (GEOMETRY as Xvfb's -screen takes it, such as
#                              1024x768x24) and exports DISPLAY; false when
#                              none could be started
#   private_display_stop       ends it; idempotent
#
# The display ends with the script even when the script is killed outright,
# and carries no WINEPREFIX, so a throwaway prefix's removal never waits for it.
private_display() {
  local geometry=${1:?usage: private_display GEOMETRY} n
  private_display_stop
  for n in $(seq 90 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    env -u WINEPREFIX -u KM_WINEPREFIX setpriv --pdeathsig TERM \
      Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp </dev/null >/dev/null 2>&1 &
    _private_display_pid=$!
    local _
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    # Another script may have taken the same number a moment earlier.
    if kill -0 "$_private_display_pid" 2>/dev/null; then export DISPLAY=":$n"; return 0; fi
    _private_display_pid=
  done
  echo "no free display for Xvfb" >&2
  return 1
}

private_display_stop() {
  [ -n "${_private_display_pid:-}" ] || return 0
  kill "$_private_display_pid" 2>/dev/null
  wait "$_private_display_pid" 2>/dev/null
  _private_display_pid=
}
