#!/bin/sh
# Makes Keepmark's distribution in OUTDIR: setup.exe, SETUP.INI and
# keepmark.msi, from the Windows build tree WINBUILD. PCONFIG.DCF is made by
# the native dcftool when built, else by dcftool.exe under Wine. VERSION
# (default 1.0.0) and OEM (default STD) mark the build; PRODUCT_CODE gives a
# later version its own product code (default the first version's).
set -e
usage="usage: make_package.sh OUTDIR WINBUILD"
out=${1:?$usage}
win=${2:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
version=${VERSION:-1.0.0}
oem=${OEM:-STD}
product=${PRODUCT_CODE:-'{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C11}'}
mkdir -p "$out"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
native=${BUILD:-$root/build}/native/tools/dcftool/dcftool
if [ -x "$native" ]; then
  "$native" encode "$here/pconfig.ini" "$data/PCONFIG.DCF" >/dev/null
else
  # Wine sees only the checkout: the file is made there, then moved.
  "$root/bench/wine-run.sh" "$win/tools/dcftool/dcftool.exe" encode "$here/pconfig.ini" "$out/PCONFIG.DCF" >/dev/null
  mv "$out/PCONFIG.DCF" "$data/PCONFIG.DCF"
fi
# wixl takes only relative source paths: all are given from the checkout.
rel() { realpath --relative-to="$root" "$1"; }
msi=$(realpath "$out")/keepmark.msi
(cd "$root" && wixl -D BinDir="$(rel "$win")" -D SrcDir=. -D DataDir="$(rel "$data")" -D Version="$version" \
   -D Oem="$oem" -D ProductCode="$product" -o "$msi" package/keepmark.wxs)
# Who may write Keepmark's own keys (win32/own_keys.h). With asInvoker there
# is no registry virtualization, and a standard user must still be able to
# write kmtray's settings key and the engine's Volume (records), Schedule and
# Threshold keys, and nothing wider: not the class key itself, nor the
# Keepmark key above the settings. The grants are rows of the LockPermissions
# table (LockPermissions.idt; wixl has no element for it), added here:
# - it works from Windows Installer 2.0 on, so on XP as well; the
#   MsiLockPermissionsEx table (SDDL with well-known SIDs) needs Installer 5
#   (Windows 7) and is ignored before it;
# - "Everyone" and "Administrators" are the two names Windows Installer maps
#   to their well-known SIDs in every language ("Users" fails on a German
#   Windows), and LocalSystem gets full control in every access list the
#   table makes; no code of ours runs as SYSTEM to set rights;
# - the rows replace a key's access list: Everyone gets KEY_READ|KEY_WRITE
#   (131103), on the Volume key with DELETE as well (196639), because the
#   engine deletes superseded records below it and the record keys it makes
#   inherit the list; Administrators keep GENERIC_ALL.
# A custom action setting rights by SID was the third way; it would be code
# run as SYSTEM during the install for what two names already express.
msibuild "$msi" -i "$here/LockPermissions.idt"
cp "$win/setup/setup.exe" "$out/setup.exe"
cp "$here/SETUP.INI" "$out/SETUP.INI"
