#!/usr/bin/env bash
# Runs one Windows test program on a private 8-bit (256-colour, palette)
# Xvfb display, in a throwaway copy of the bench prefix (bench/own-display.sh).
#   eight_bit_display.sh WORKDIR [--drive L:=PATH]... [--expect REGEX] PROGRAM [ARGS...]
work=${1:?usage: eight_bit_display.sh WORKDIR [wine-run.sh arguments]}
shift
exec "$(dirname "${BASH_SOURCE[0]}")/../../bench/own-display.sh" "$work" 800x600x8 "$@"
