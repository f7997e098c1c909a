#!/bin/sh
# Makes Keepmark's distribution in OUTDIR: setup.exe, SETUP.INI and
# keepmark.msi, from the Windows build tree WINBUILD. PCONFIG.DCF is made by
# the native dcftool when built, else by dcftool.exe under Wine. VERSION
# (default 1.0.0) and OEM (default STD) mark the build; PRODUCT_CODE gives a
# later version its own product code (default the first version's). KMTRAY
# names another kmtray.exe to package (inside the checkout; default the
# build's own).
set -e
usage="usage: make_package.sh OUTDIR WINBUILD"
out=${1:?$usage}
win=${2:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
version=${VERSION:-1.0.0}
oem=${OEM:-STD}
product=${PRODUCT_CODE:-'{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C11}'}
kmtray=${KMTRAY:-$win/tray/kmtray.exe}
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
# Every language's module and help pages join the English ones.
python3 "$here/languages.py" wxs "$here/keepmark.wxs" "$data/keepmark.wxs" "$win" "$root"
(cd "$root" && wixl -D BinDir="$(rel "$win")" -D SrcDir=. -D DataDir="$(rel "$data")" -D Version="$version" \
   -D Oem="$oem" -D ProductCode="$product" -D Kmtray="$(rel "$kmtray")" -o "$msi" "$(rel "$data")/keepmark.wxs")
# "BuildLang" from the language setup speaks, or the user's (type 51
# actions: wixl writes none).
python3 "$here/languages.py" rows "$msi" "$root"
# What wixl cannot write. kmtray runs from the Run entry: it is asked to
# exit ("/x"; "/r" keeps it from showing messages) before files are checked
# for use, at an uninstall and before an upgrade replaces it. A kmtray of
# another logged-on user is out of its reach: its files stay in use, and
# Windows Installer replaces or removes them at the next restart (3010).
# The custom action runs the program by its folder (type 34, return ignored:
# 98), so a missing kmtray.exe never stops an uninstall.
set -- -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`)
      VALUES ('CloseKmtray', 98, 'INSTALLDIR', '\"[INSTALLDIR]kmtray.exe\" /x /r')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
      VALUES ('CloseKmtray', '(REMOVE=\"ALL\") OR OLDKEEPMARKFOUND', 1399)"
# wixl makes a component's first registry value its key path; the engine's
# lists take their folder instead (a key path Windows Installer allows): Wine's
# msi reports a feature with a registry key path as run from source, and setup
# would then leave an installed Keepmark alone instead of repairing it.
set -- "$@" -q "UPDATE \`Component\` SET \`Attributes\`=0, \`KeyPath\`='' WHERE \`Component\`='engineLists'"
# The drive reports kmtray writes beside itself (and their half-written
# ".new" files) go at the uninstall, so that the folder can go too: a row
# per drive letter, since Wine's msi takes a wildcard in a name literally.
for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
  for name in "km${letter}report.txt" "km${letter}report.txt.new"; do
    set -- "$@" -q "INSERT INTO \`RemoveFile\` (\`FileKey\`, \`Component_\`, \`FileName\`, \`DirProperty\`, \`InstallMode\`)
      VALUES ('Remove$name', 'kmtray', '$name', 'INSTALLDIR', 2)"
  done
done
# The event source's message file is a REG_EXPAND_SZ ("#%" in the Registry
# table), which wixl writes as a plain string.
set -- "$@" -q "UPDATE \`Registry\` SET \`Value\` = '#%[#kmevents]' WHERE \`Registry\` = 'EventMessageFile'"
msibuild "$msi" "$@"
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
