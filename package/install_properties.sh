#!/bin/sh
# Adds to the package MSI the public properties that set Keepmark's first
# settings at install time, for software-deployment tools:
#   msiexec /i keepmark.msi /qn MBTHRESHOLD=500 SCHEDULEZONE=10 SCHEDULEDAYS=3
# Each property is written as the product's own setting (the engine's
# Threshold and Schedule values, kmtray's settings key), in the form the
# programs write it. Rows of its own (wixl has no element for most of them):
# - a component per setting, with one Registry row whose value is the
#   property X_REG, and the condition X_REG: nothing is written for a
#   setting no property names;
# - X_REG is "#[X]" (or the setting's own form) when X was given; otherwise
#   the value stored now, read back by AppSearch into OLD_X (RegLocator, raw:
#   "#500", "#x01000000", text). An upgrade writes every row of an installed
#   component again, so a setting changed since the first install is written
#   as it is now, not as the command line of years ago had it. The
#   whole-key removals (Name '-') of the kmtray and raredaro components do not
#   run at an upgrade (their GUIDs stay), and these components keep theirs;
# - a value out of range stops the install before anything is changed, with
#   its own message in the log (type-19 error actions, return 1603); a value
#   that is not a whole number fails the range test too, since a comparison
#   of text with a number is false.
# The ranges are the policy table's (common/policy_table.cpp): a property
# never sets what the dialogs or a policy could not.
set -e
msi=${1:?usage: install_properties.sh MSI}
settings='SOFTWARE\Orvane\Keepmark\CurrentVersion\All'
engine='CLSID\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}'

rows=""
add() { rows="$rows$1
"; }

# setting PROPERTY ROOT(0 HKCR, 2 HKLM) KEY NAME WRITTEN-FORM BAD WHAT: BAD is
# the condition under which a given value is refused, WHAT its message's hint.
n=0
setting() {
  prop=$1 root=$2 key=$3 name=$4 form=$5 bad=$6
  n=$((n + 1))
  guid=$(printf '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7D%02X}' "$n")
  comp="Prop$prop"
  add "INSERT INTO \`Component\` (\`Component\`, \`ComponentId\`, \`Directory_\`, \`Attributes\`, \`Condition\`, \`KeyPath\`) VALUES ('$comp', '$guid', 'INSTALLDIR', 4, '${prop}_REG', 'Reg$prop')"
  add "INSERT INTO \`FeatureComponents\` (\`Feature_\`, \`Component_\`) VALUES ('InstallSettings', '$comp')"
  add "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('Reg$prop', $root, '$key', '$name', '[${prop}_REG]', '$comp')"
  add "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('OLD_$prop', 'Old$prop')"
  add "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('Old$prop', $root, '$key', '$name', 2)"
  add "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Given$prop', 51, '${prop}_REG', '$form')"
  add "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Kept$prop', 51, '${prop}_REG', '[OLD_$prop]')"
  add "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Bad$prop', 19, '', 'Keepmark cannot be installed: $prop=[$prop] is not valid ($7).')"
  for table in InstallExecuteSequence InstallUISequence; do
    add "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Bad$prop', '$prop AND ($bad)', $((40 + n)))"
    add "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Given$prop', '$prop', $((100 + n)))"
    add "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Kept$prop', 'NOT $prop AND OLD_$prop', $((120 + n)))"
  done
  secure="${secure:+$secure;}$prop"
}
range() { echo "NOT ($1 >= $2 AND $1 <= $3)"; }

setting LAUNCHMODE 2 "$settings" LaunchMode '#x0[LAUNCHMODE]000000' \
  'NOT (LAUNCHMODE = 0 OR LAUNCHMODE = 1 OR LAUNCHMODE = 3)' '0 updates only, 1 monitor on, 3 off'
# The engine keeps the percent threshold in tenths: 15 is stored as 150.
setting PERCENTTHRESHOLD 0 "$engine\\Threshold" PercentFilesThreshold '#[PERCENTTHRESHOLD]0' \
  "$(range PERCENTTHRESHOLD 0 100)" 'per cent of files, 0 to 100'
setting MBTHRESHOLD 0 "$engine\\Threshold" MBThreshold '#[MBTHRESHOLD]' \
  "$(range MBTHRESHOLD 0 32767)" 'megabytes, 0 to 32767'
setting FILESTHRESHOLD 0 "$engine\\Threshold" FilesThreshold '#[FILESTHRESHOLD]' \
  "$(range FILESTHRESHOLD 0 32767)" 'files, 0 to 32767'
setting SCHEDULEZONE 0 "$engine\\Schedule" ScheduleZone '#[SCHEDULEZONE]' \
  "$(range SCHEDULEZONE 0 11)" 'schedule, 0 to 11'
setting SCHEDULEHOURS 0 "$engine\\Schedule" ScheduleHours '#[SCHEDULEHOURS]' \
  "$(range SCHEDULEHOURS 1 48)" 'hours, 1 to 48'
setting SCHEDULEDAYS 0 "$engine\\Schedule" ScheduleDays '#[SCHEDULEDAYS]' \
  "$(range SCHEDULEDAYS 1 100)" 'days, 1 to 100'
setting CHECKUPDATES 2 "$settings" CheckUpdates '#[CHECKUPDATES]' \
  "$(range CHECKUPDATES 0 1)" '0 or 1'
setting UPDATEINTERVAL 2 "$settings" CheckUpdateInterval '#[UPDATEINTERVAL]' \
  "$(range UPDATEINTERVAL 60 44640)" 'minutes, 60 to 44640'
setting UPDATEURL 2 "$settings" UpdateUrl '[UPDATEURL]' \
  'NOT (UPDATEURL ~<< "http://") OR UPDATEURL = "http://"' 'an address beginning with http://'
setting USEPROXY 2 "$settings" UseProxy '#x0[USEPROXY]' \
  "$(range USEPROXY 0 1)" '0 or 1'
setting PROXYADDR 2 "$settings" ProxyAddr '[PROXYADDR]' \
  'PROXYADDR >< " "' 'a host name without blanks'
setting PROXYPORT 2 "$settings" ProxyPort '[PROXYPORT]' \
  "$(range PROXYPORT 1 65535)" 'port, 1 to 65535'

# kmtray reads a proxy only when its login values exist too: a proxy set by
# properties gets "no login" beside it, or the login values stored already,
# read back like the settings above (no property of their own).
login() {
  prop=$1 name=$2 default=$3
  comp="Prop$prop"
  add "INSERT INTO \`Component\` (\`Component\`, \`ComponentId\`, \`Directory_\`, \`Attributes\`, \`Condition\`, \`KeyPath\`) VALUES ('$comp', '$4', 'INSTALLDIR', 4, 'USEPROXY_REG OR PROXYADDR_REG OR PROXYPORT_REG', 'Reg$prop')"
  add "INSERT INTO \`FeatureComponents\` (\`Feature_\`, \`Component_\`) VALUES ('InstallSettings', '$comp')"
  add "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('Reg$prop', 2, '$settings', '$name', '[${prop}_REG]', '$comp')"
  add "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('OLD_$prop', 'Old$prop')"
  add "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('Old$prop', 2, '$settings', '$name', 2)"
  add "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Default$prop', 51, '${prop}_REG', '$default')"
  add "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Kept$prop', 51, '${prop}_REG', '[OLD_$prop]')"
  for table in InstallExecuteSequence InstallUISequence; do
    add "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Default$prop', 'NOT OLD_$prop', $5)"
    add "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Kept$prop', 'OLD_$prop', $5)"
  done
}
login USEPROXYLOGIN UseProxyLogin '#x00' '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7DF0}' 141
login PROXYUSERNAME ProxyUsername '' '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7DF1}' 142
login PROXYPASSWORD ProxyPassword "#x$(printf '%0128d' 0)" '{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7DF2}' 143

# The components sit in a hidden feature of their own, always installed: one
# whose condition leaves it out must not make Keepmark's own feature look
# partly installed (Wine's msi then reports it as run from source, and
# setup's check of the installed product goes wrong).
add "INSERT INTO \`Feature\` (\`Feature\`, \`Feature_Parent\`, \`Title\`, \`Description\`, \`Display\`, \`Level\`, \`Directory_\`, \`Attributes\`) VALUES ('InstallSettings', '', 'Settings', 'The settings given at install time', 0, 1, 'INSTALLDIR', 0)"

# AppSearch reads the stored values before the properties are decided.
for table in InstallExecuteSequence InstallUISequence; do
  add "INSERT INTO \`$table\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('AppSearch', '', 60)"
done
# Passed from the client to the elevated install, where it runs unelevated.
add "UPDATE \`Property\` SET \`Value\` = 'OLDKEEPMARKFOUND;$secure' WHERE \`Property\` = 'SecureCustomProperties'"

set --
while IFS= read -r row; do
  [ -n "$row" ] && set -- "$@" -q "$row"
done <<EOF
$rows
EOF
msibuild "$msi" "$@"
