#!/bin/sh
# The rights the package grants, read back from the built package: exactly
# the keys Keepmark's programs write (win32/own_keys.h), for exactly the two
# names Windows Installer knows in every language, and nothing on the
# engine's class key itself.
#   grants_test.sh WINBUILD WORKDIR
set -eu
win=${1:?usage: grants_test.sh WINBUILD WORKDIR}
work=${2:?usage: grants_test.sh WINBUILD WORKDIR}
. "$(dirname "$0")/package_lib.sh"
make_test_package "$win" "$work"
table LockPermissions >"$work/locks"
table Registry >"$work/registry"
# One line per grant: root, key, user, permission in hex.
awk -F'\t' '
  NR == FNR { root[$1] = ($2 == 0 ? "HKCR" : $2 == 2 ? "HKLM" : "root" $2); key[$1] = $3; next }
  $2 != "Registry" { print "not a registry grant: " $0; next }
  !($1 in key) { print "no such registry row: " $1; next }
  { printf "%s\\%s\t%s%s\t0x%X\n", root[$1], key[$1], ($3 == "" ? "" : $3 "\\"), $4, $5 }
' "$work/registry" "$work/locks" | sort >"$work/got"
clsid='CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}'
sort >"$work/expected" <<TABLE
HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All	Everyone	0x2001F
HKLM\\SOFTWARE\\Orvane\\Keepmark\\CurrentVersion\\All	Administrators	0x10000000
HKCR\\$clsid\\Volume	Everyone	0x3001F
HKCR\\$clsid\\Volume	Administrators	0x10000000
HKCR\\$clsid\\Schedule	Everyone	0x2001F
HKCR\\$clsid\\Schedule	Administrators	0x10000000
HKCR\\$clsid\\Threshold	Everyone	0x2001F
HKCR\\$clsid\\Threshold	Administrators	0x10000000
TABLE
if ! diff -u "$work/expected" "$work/got"; then
  echo "FAIL: the package's grants differ from the table (- expected, + built)"
  exit 1
fi
echo "grants: $(wc -l <"$work/got") rows as expected"
