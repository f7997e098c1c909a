#!/bin/sh
# The event source the package registers, read back from the built package:
# the Application log's "Keepmark" with its message file (an expandable path
# to kmevents.dll in the install folder) and the types it reports, every row
# in the component that installs kmevents.dll, and the whole key removed at
# uninstall.
#   event_source_test.sh WINBUILD WORKDIR
set -eu
win=${1:?usage: event_source_test.sh WINBUILD WORKDIR}
work=${2:?usage: event_source_test.sh WINBUILD WORKDIR}
. "$(dirname "$0")/package_lib.sh"
make_test_package "$win" "$work"
table Registry >"$work/registry"
table File >"$work/files"
table Component >"$work/components"
key='SYSTEM\CurrentControlSet\Services\EventLog\Application\Keepmark'
# root, name, value, the component's key file and folder
KEY=$key awk -F'\t' '
  BEGIN { key = ENVIRON["KEY"] }
  FILENAME ~ /files$/ { fileName[$1] = $3; next }
  FILENAME ~ /components$/ { keyFile[$1] = $6; folder[$1] = $3; next }
  $3 == key { printf "%s\t%s\t%s\t%s\t%s\n", $2, $4, $5, fileName[keyFile[$6]], folder[$6] }
' "$work/files" "$work/components" "$work/registry" | sort >"$work/got"
sort >"$work/expected" <<TABLE
2	EventMessageFile	#%[#kmevents]	kmevents.dll	INSTALLDIR
2	TypesSupported	#7	kmevents.dll	INSTALLDIR
2	-		kmevents.dll	INSTALLDIR
TABLE
if ! diff -u "$work/expected" "$work/got"; then
  echo "FAIL: the event source's rows differ from the table (- expected, + built)"
  exit 1
fi
echo "event source: $(wc -l <"$work/got") rows as expected"
