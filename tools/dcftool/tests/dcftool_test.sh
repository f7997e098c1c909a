#!/bin/sh
# dcftool end to end: what it scrambles, a reader reads line by line,
# whatever line ends the plain file had.
#   dcftool_test.sh DCFTOOL
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }
expected='Name=Keepmark
Version=2.1'

# CR LF, bare LF and lone CR line ends all give the same scrambled file.
printf '[All]\r\nName=Keepmark\r\nVersion=2.1\r\n' > crlf.ini
printf '[All]\nName=Keepmark\nVersion=2.1\n' > lf.ini
printf '[All]\rName=Keepmark\r\nVersion=2.1\r' > cr.ini
"$tool" encode crlf.ini crlf.dcf 2> crlf.err
[ ! -s crlf.err ] || fail "CR LF input reported: $(cat crlf.err)"
[ "$("$tool" show crlf.dcf)" = "$expected" ] || fail "CR LF file reads as: $("$tool" show crlf.dcf)"
for kind in lf cr; do
  "$tool" encode $kind.ini $kind.dcf 2> $kind.err || fail "$kind input refused"
  cmp -s $kind.dcf crlf.dcf || fail "$kind input reads as: $("$tool" show $kind.dcf)"
  grep -q 'written as CR LF' $kind.err || fail "$kind input converted silently"
done
"$tool" decode lf.dcf back.ini
cmp -s back.ini crlf.ini || fail "decode does not give the CR LF text back"

# More than a reader takes is refused, and nothing is written.
awk 'BEGIN { print "[All]"; for (i = 0; i < 3000; i++) printf "Key%d=value\n", i }' > big.ini
if "$tool" encode big.ini big.dcf 2> big.err; then fail "a file readers refuse was written"; fi
[ ! -e big.dcf ] || fail "big.dcf left behind"
grep -q 'at most 32768' big.err || fail "no clear message: $(cat big.err)"
echo "dcftool: ok"
