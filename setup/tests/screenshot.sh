#!/usr/bin/env bash
# Screenshots of setup's message box in a few languages, for looking at:
#   setup/tests/screenshot.sh OUTDIR
# Needs a build (build/win) and the bench's locales (setup_locales fixture).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${KM_BUILD:-$ROOT/build}
out=${1:?usage: screenshot.sh OUTDIR}
mkdir -p "$out"
demo=$BUILD/win/setup/message_demo.exe
shot() {  # name locale number style
  LC_ALL=$2 LOCPATH=$BUILD/win/setup/locales "$ROOT/bench/session.sh" bash -c "
    '$ROOT/bench/wine-run.sh' '$demo' $3 $4 5000 &
    sleep 3.5; import -window root '$out/$1.png'; wait"
}
shot setup-message-ja ja_JP.UTF-8 10 0x24
shot setup-message-de de_DE.UTF-8 10 0x24
shot setup-message-en C.UTF-8 8 0x34
shot setup-wait-de de_DE.UTF-8 wait 40
