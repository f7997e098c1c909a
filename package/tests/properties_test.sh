#!/usr/bin/env bash
# The package's install-time properties, for real in a throwaway prefix:
# setup.exe passes them to msiexec and they end as Keepmark's settings; an
# upgrade keeps what was changed since; a value out of range fails the
# install with its own message and leaves nothing installed.
#   properties_test.sh WINBUILD WORKDIR
set -uo pipefail
win=${1:?usage: properties_test.sh WINBUILD WORKDIR}
work=${2:?usage: properties_test.sh WINBUILD WORKDIR}
. "$(dirname "${BASH_SOURCE[0]}")/../../setup/tests/install_lib.sh"

settings='HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All'
engine='HKCR\CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}'
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
expect_absent() { reg_value "$1" "$2" >/dev/null && fail "$3: $1 $2 is there ('$(reg_value "$1" "$2")')"; }
msi_run() {
  local expected=$1 what=$2
  shift 2
  "$ROOT/bench/wine-run.sh" msiexec "$@" >"$work/msi.out" 2>&1
  local code=$?
  cat "$work/msi.out" >>"$work/runs.out"
  # wine-run gives 255 for codes above 255 and names the real one.
  [ "$code" = 255 ] && code=$(sed -n 's/.*exited with code \([0-9]*\) .*/\1/p' "$work/msi.out" | tail -1)
  rows+=("$(printf '| %-66s | %-8s | %-8s |' "$what" "$expected" "$code")")
  [ "$code" = "$expected" ] || fail "$what: msiexec ended with $code, expected $expected"
}

# The bench prefix this one copies has the engine registered by the tests,
# with the thresholds they left: the package's own install starts without.
wine reg delete "$engine" /f >/dev/null 2>&1

# 1. setup.exe passes the properties on, as it passes every NAME=VALUE.
row "setup.exe /qn with the settings' properties" 0 "Exiting normally" "$pkg/setup.exe" /qn \
  LAUNCHMODE=0 PERCENTTHRESHOLD=20 MBTHRESHOLD=500 SCHEDULEZONE=10 SCHEDULEDAYS=3 CHECKUPDATES=0 \
  UPDATEINTERVAL=720 UPDATEURL=http://updates.example/servlet USEPROXY=1 PROXYADDR=proxy.example PROXYPORT=3128
grep -q 'PERCENTTHRESHOLD="20"\|PERCENTTHRESHOLD=20' "$work/log.1" || fail "setup did not pass the properties to msiexec"
expect_value "$settings" LaunchMode 00000000
expect_value "$engine\\Threshold" PercentFilesThreshold 0xc8  # tenths of a per cent
expect_value "$engine\\Threshold" MBThreshold 0x1f4
expect_value "$engine\\Schedule" ScheduleZone 0xa
expect_value "$engine\\Schedule" ScheduleDays 0x3
expect_value "$settings" CheckUpdates 0x0
expect_value "$settings" CheckUpdateInterval 0x2d0
expect_value "$settings" UpdateUrl http://updates.example/servlet
expect_value "$settings" UseProxy 01
expect_value "$settings" ProxyAddr proxy.example
expect_value "$settings" ProxyPort 3128
expect_value "$settings" UseProxyLogin 00  # kmtray reads a proxy only with its login values
expect_absent "$engine\\Threshold" FilesThreshold "first install"  # no property, nothing written

# 2. Later changes (the options and configure dialogs), then an upgrade to
# 1.1 through msiexec: the changes stay; a property given now wins.
wine reg add "$engine\\Threshold" /v MBThreshold /t REG_DWORD /d 800 /f >/dev/null 2>&1
wine reg add "$settings" /v LaunchMode /t REG_BINARY /d 01000000 /f >/dev/null 2>&1
wine reg add "$settings" /v ProxyUsername /d someone /f >/dev/null 2>&1
wine reg add "$settings" /v UseProxyLogin /t REG_BINARY /d 01 /f >/dev/null 2>&1
v11=$work/package11
VERSION=1.1.0 PRODUCT_CODE='{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}' "$ROOT/package/make_package.sh" "$v11" "$win" ||
  fail "the 1.1 package could not be made"
msi_run 0 "msiexec upgrade to 1.1 with SCHEDULEDAYS=5" /i "$(win_path "$v11/keepmark.msi")" /qn SCHEDULEDAYS=5 \
  /l*v 'C:\upgrade.log'
# What 1.1 writes: the values read back (Wine's msi keeps a component's values
# at the older product's removal even when the newer one does not write
# them, Windows does not: the log shows that they are written again).
tr -d '\r\0' <"$drive_c/upgrade.log" >"$work/upgrade.log" 2>/dev/null
for written in 'MBTHRESHOLD_REG = #800' 'LAUNCHMODE_REG = #x01000000' 'PERCENTTHRESHOLD_REG = #200' \
               'SCHEDULEDAYS_REG = #5' 'USEPROXYLOGIN_REG = #x01'; do
  grep -qF "Property(S): $written" "$work/upgrade.log" || fail "upgrade: 1.1 does not write $written"
done
reg_value "$uninstall\\$product" DisplayName >/dev/null && fail "upgrade: 1.0 is still installed beside 1.1"
expect_value "$engine\\Threshold" MBThreshold 0x320
expect_value "$settings" LaunchMode 01000000
expect_value "$engine\\Threshold" PercentFilesThreshold 0xc8
expect_value "$engine\\Schedule" ScheduleDays 0x5
expect_value "$settings" UpdateUrl http://updates.example/servlet
expect_value "$settings" ProxyAddr proxy.example
expect_value "$settings" UseProxyLogin 01
expect_value "$settings" ProxyUsername someone

# 3. Values out of range, or no number at all: the install fails before it
# changes anything, and its log says which property.
msi_run 0 "msiexec /x 1.1" /x '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C13}' /qn
for bad in PERCENTTHRESHOLD=150 MBTHRESHOLD=lots LAUNCHMODE=2 UPDATEURL=ftp://updates.example PROXYPORT=0; do
  log=$drive_c/bad.log
  rm -f "$log"
  msi_run 1603 "msiexec /i /qn $bad" /i "$(win_path "$pkg/keepmark.msi")" /qn "$bad" /l*v 'C:\bad.log'
  n=$((${n:-0} + 1))
  tr -d '\r\0' <"$log" >"$work/bad.$n.log" 2>/dev/null
  # Windows writes the action's message ("Keepmark cannot be installed:
  # NAME=VALUE is not valid (what it takes).") to the log; Wine's msi logs
  # only the action, which names the property too.
  grep -qE "Keepmark cannot be installed: $bad is not valid|Action start .*: Bad${bad%%=*}\." "$work/bad.$n.log" ||
    fail "$bad: the log names neither the property nor its check"
  reg_value "$uninstall\\$product" DisplayName >/dev/null && fail "$bad: Keepmark is installed all the same"
  wine reg query "$settings" >/dev/null 2>&1 && fail "$bad: the settings key was made all the same"
done

print_rows package_properties
