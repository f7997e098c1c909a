#!/usr/bin/env bash
# Runs Windows test programs as on a German system: Wine takes the user and
# system locale, and so the ANSI code page 1252, from the locale de_DE.UTF-8
# (made once beside WORKDIR with localedef when the system has none), in a
# throwaway prefix on a display of its own (bench/own-display.sh). Its
# dialog and caption fonts link to the bench's CJK font, as a German Windows
# with the East Asian languages installed links them (east_asian_font_link.reg).
#   german_system.sh WORKDIR GEOMETRY RUN [--- RUN]...
work=${1:?usage: german_system.sh WORKDIR GEOMETRY RUN [--- RUN]...}
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  locales=$work-locale  # beside WORKDIR, which own-display.sh empties
  if [ ! -d "$locales/de_DE.UTF-8" ]; then
    mkdir -p "$locales"
    localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" || { echo "cannot make the locale de_DE.UTF-8" >&2; exit 1; }
  fi
  export LOCPATH=$locales
fi
here=$(dirname "${BASH_SOURCE[0]}")
exec env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$here/../../bench/own-display.sh" "$1" "${2:?}" \
  --reg "$here/east_asian_font_link.reg" "${@:3}"
