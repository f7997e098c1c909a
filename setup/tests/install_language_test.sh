#!/usr/bin/env bash
# kmtray installs in the language setup speaks: setup.exe under a German
# user locale passes its language to the package, which sets "BuildLang"
# DEU; kmtray then starts with the German module (its status window shows
# the German texts) and the screen is left as a screenshot, kmtray-de.png. msiexec
# alone maps the user's locale itself: Japanese gives JPN, a locale without
# a module (Russian) English. Needs the bench's locales (setup_locales).
#   install_language_test.sh WINBUILD WORKDIR LOCALES
set -uo pipefail
win=${1:?usage: install_language_test.sh WINBUILD WORKDIR LOCALES}
work=${2:?usage: install_language_test.sh WINBUILD WORKDIR LOCALES}
locales=${3:?usage: install_language_test.sh WINBUILD WORKDIR LOCALES}
. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"
export LOCPATH=$locales
settings='HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All'
msi=$(win_path "$pkg/keepmark.msi")
lang_dir=$ROOT/external/trayr/lang

# setup.exe in German, then kmtray in German (first: the desktop keeps the
# locale of the first program started on it).
# The user has chosen the monitor already: the kmtray setup starts at its
# end stays, and a second start opens its window.
wine reg add "$settings" /v LaunchMode /t REG_BINARY /d 01000000 /f >/dev/null 2>&1
LC_ALL=de_DE.UTF-8 row "setup.exe /qn under de_DE" 0 "SETUPLANGID=1031" "$pkg/setup.exe" /qn
expect_value "$settings" BuildLang DEU
for f in trayrDEU.dll kmaboutbkupDEU.htm kmfaqDEU.htm; do
  [ -f "$ROOT/updates/pages/$f" ] || [ "$f" = trayrDEU.dll ] || continue
  [ -f "$install_dir/$f" ] || fail "not installed: $f"
done
LC_ALL=de_DE.UTF-8 "$ROOT/bench/wine-run.sh" 'C:\Program Files\Orvane\Keepmark\kmtray.exe' /n >>"$work/runs.out" 2>&1 &
# The status window's drive group is headed as the German module heads it.
want=$(sed -n 's/^IDD_TRAY.IDC_GROUP_DRIVES|//p' "$lang_dir/DEU.txt")
got=
for _ in $(seq 1 60); do
  got=$("$ROOT/bench/wine-run.sh" "$probe" text KeepmarkWndClass 1140 2>/dev/null | tr -d '\r' | tail -1)
  [ -n "$got" ] && break
  sleep 0.5
done
[ "$got" = "$want" ] || fail "kmtray's drive group is headed '$got', expected '$want'"
sleep 2
import -window root "$work/kmtray-de.png" 2>/dev/null || fail "no screenshot"
run 'C:\Program Files\Orvane\Keepmark\kmtray.exe' /x
LC_ALL=de_DE.UTF-8 row "setup.exe /qn /x keepmark.msi under de_DE" 0 "Exiting normally" "$pkg/setup.exe" /qn /x "$pkg/keepmark.msi"
# msiexec alone, under each user locale.
for pair in ja_JP:JPN ru_RU:ENU; do
  locale=${pair%%:*} want=${pair#*:}
  [ "$want" = ENU ] || [ -f "$lang_dir/$want.txt" ] || { fail "no language file $want.txt"; continue; }
  LC_ALL=$locale.UTF-8 run msiexec /i "$msi" /qn
  rows+=("$(printf '| %-66s | %-8s | %-8s |' "msiexec /i keepmark.msi /qn under $locale" "$want" \
             "$(reg_value "$settings" BuildLang)")")
  expect_value "$settings" BuildLang "$want"
  [ "$want" = ENU ] || [ -f "$install_dir/trayr$want.dll" ] || fail "$locale: trayr$want.dll not installed"
  LC_ALL=$locale.UTF-8 run msiexec /x "$msi" /qn
  reg_value "$settings" BuildLang >/dev/null && fail "$locale: the uninstall left BuildLang"
done

print_rows setup_install_language
