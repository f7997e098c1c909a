#!/usr/bin/env bash
# Keepmark updates itself as a user meets it: 1.0 installed by setup.exe in
# a throwaway prefix, kmtray running from its Run entry; 1.1 (same product,
# newer version) published with pwlpublish on a local server; "Check for
# updates" offers it and the wizard installs it while kmtray.exe runs.
# Afterwards: one product, 1.1, the user's setting kept, the user told to
# restart, and kmtray started again is 1.1 and finds nothing newer.
#   self_update_test.sh WINBUILD WORKDIR KMTRAY10 KMTRAY11 KEY UPDATE_PROBE
# KMTRAY1x are kmtray built as a release with KEY's public half.
set -uo pipefail
win=${1:?usage: self_update_test.sh WINBUILD WORKDIR KMTRAY10 KMTRAY11 KEY UPDATE_PROBE}
work=${2:?} kmtray10=${3:?} kmtray11=${4:?} key=${5:?} update_probe=${6:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
site=$work-site
# Everything below runs beside the server, which finds its files as they are written.
if [ -z "${KM_SETUP_SERVER:-}" ]; then
  rm -rf "$site"
  exec python3 "$here/../../setup/tests/serve_folder.py" "$site" -- bash "$0" "$@"
fi
export KMTRAY=$kmtray10
. "$here/../../setup/tests/install_lib.sh"
settings_key='HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All'

# 1.0, installed as a user does; setup starts kmtray at its end.
row "setup.exe /qn of 1.0 on a clean prefix" 0 "Exiting normally" "$pkg/setup.exe" /qn
cmp -s "$install_dir/kmtray.exe" "$kmtray10" || fail "the installed kmtray is not 1.0's"

# 1.1, published. Restart Manager off: it would ask kmtray to close while
# msiexec waits; an in-use kmtray.exe is then replaced at the restart (3010).
v11=$work/v11
VERSION=1.1.0 PRODUCT_CODE='{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}' KMTRAY=$kmtray11 \
  "$ROOT/package/make_package.sh" "$v11" "$win" || fail "the 1.1 package could not be made"
cp "$v11/keepmark.msi" "$site/keepmark-1.1.msi"
printf '[Distribution]\nProduct=keepmark\nInstalled=1.0-1.0.65535\nVersion=1.1\nFile=keepmark-1.1.msi\nDescription=Keepmark 1.1.\nArguments=/qn MSIRESTARTMANAGERCONTROL=Disable\n' \
  >"$site/keepmark-1.1.dist"
# Serials rise with time, as a publisher's do: above any the prefix's copy
# has recorded from other tests' manifests.
python3 "$ROOT/tools/pwlpublish/pwlpublish.py" build "$site" --key "$key" --serial "$(date +%s)" >/dev/null ||
  fail "pwlpublish could not publish 1.1"

# kmtray follows the local server and is started again as its Run entry
# does; the user's choice of launch mode (monitor on) is written first.
sed -i "s|^UpdateUrl=.*|UpdateUrl=$KM_SETUP_SERVER/\r|" "$install_dir/banner.ini"
expect_value "$settings_key" BuildVersion 1.0.0
wine reg add "$settings_key" /v LaunchMode /t REG_BINARY /d 01000000 /f "${reg_view[@]}" >/dev/null 2>&1
run "$install_dir/kmtray.exe" /x /r
start_tray() {
  expect_value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Keepmark \
    "\"C:\\$program_files\\Orvane\\Keepmark\\kmtray.exe\" /r"
  run "$install_dir/kmtray.exe" /r &
  for _ in $(seq 100); do run "$update_probe" running && return 0; sleep 0.2; done
  fail "kmtray did not start as its Run entry does"
}
start_tray

# The update, as the tray menu's "Check for updates" starts it.
"$ROOT/bench/wine-run.sh" "$update_probe" check >"$work/check.1" 2>&1
cat "$work/check.1"
for line in "first page: Next" "second page finished: " \
            "message: Your computer must be restarted to finish installing the updates." \
            "answered No" "wizard closed" "kmtray still running"; do
  grep -qF -- "$line" "$work/check.1" || fail "the update run did not show '$line'"
done

# One product, 1.1, the setting kept.
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
reg_value "$uninstall\\$product" DisplayName >/dev/null && fail "1.0 is still installed"
expect_value "$uninstall\\{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}" DisplayVersion 1.1.0
count=$(wine reg query "$uninstall" /s "${reg_view[@]}" 2>/dev/null | tr -d '\r' | grep -c 'DisplayName *REG_SZ *Keepmark$')
[ "$count" = 1 ] || fail "$count products named Keepmark are installed"
expect_value "$settings_key" BuildVersion 1.1.0
expect_value "$settings_key" LaunchMode 01000000
# kmtray.exe was in use: Wine's msiexec, like Windows with the Restart
# Manager off, leaves 1.0's in place and replaces it at the restart.
wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
  tr -d '\r' | grep -q 'Keepmark\\kmtray.exe$' || fail "no replacement of kmtray.exe waits for the restart"
run "$install_dir/kmtray.exe" /x /r
run wineboot -r
wineserver -w
cmp -s "$install_dir/kmtray.exe" "$kmtray11" || fail "after the restart, the installed kmtray is not 1.1's"

# After the restart: kmtray 1.1 runs and finds nothing newer (on the local
# server again: the update brought 1.1's own banner.ini).
sed -i "s|^UpdateUrl=.*|UpdateUrl=$KM_SETUP_SERVER/\r|" "$install_dir/banner.ini"
start_tray
"$ROOT/bench/wine-run.sh" "$update_probe" check >"$work/check.2" 2>&1
cat "$work/check.2"
grep -qF "message: No updates are available" "$work/check.2" || fail "kmtray 1.1 was offered an update again"
run "$install_dir/kmtray.exe" /x /r

[ $status = 0 ] || find "$drive_c" -name '*.log' -path '*Temp*' -exec sh -c 'echo "--- $1"; tr -d "\0\r" <"$1" | tail -40' _ {} \;
print_rows tray_self_update
