#!/usr/bin/env bash
# Makes the private 32-bit Wine prefix once; remade when this recipe or the
# checkout's location changes. With KM_WINEARCH=win64 and KM_WINEPREFIX, the
# same for a 64-bit prefix (the template the platform tests copy).
set -euo pipefail
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$ROOT/bench/env.sh"
stamp=$BUILD/wine/stamp
[ "$WINEARCH" = win64 ] && stamp=$WINEPREFIX.stamp
want=$( { cat "${BASH_SOURCE[0]}"; echo "$ROOT"; } | sha1sum | cut -d' ' -f1)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$WINEPREFIX/drive_c" ] && exit 0

echo "== making the Wine prefix ($WINEARCH)" >&2
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$stamp"
mkdir -p "$WINEPREFIX"
env -u DISPLAY wineboot -i >/dev/null 2>&1
wineserver -w

# Z: would expose the whole Linux file system as a fixed drive to every scan.
rm -f "$WINEPREFIX"/dosdevices/z: "$WINEPREFIX"/dosdevices/[d-y]:
ln -sfn "$ROOT" "$WINEPREFIX/dosdevices/t:"
# The user's shell folders point into the Linux home (Templates lies deeper,
# in AppData); a scan of C: must see only the prefix.
find "$WINEPREFIX/drive_c/users" -type l | while read -r link; do
  rm -f "$link"; mkdir -p "$link"
done

cat > "$BENCH_TMP/prefix.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Wine\Drives]
"t:"="network"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="shell"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"shell"="800x600"

; The dialog fonts of kmtray's Chinese, Japanese and Korean modules, which
; the bench has not: the CJK font it has draws their texts in their place.
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS UI Gothic"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"
"PMingLiU"="WenQuanYi Micro Hei"
"Gulim"="WenQuanYi Micro Hei"

; Captions, menus and message boxes (Tahoma) take what Tahoma lacks from it.
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"Tahoma"=hex(7):77,71,79,2d,6d,69,63,72,6f,68,65,69,2e,74,74,63,2c,57,65,6e,51,75,61,6e,59,69,20,4d,69,63,72,\
  6f,20,48,65,69,00,00
REG
env -u DISPLAY wine regedit /S "$(to_windows_path "$BENCH_TMP/prefix.reg")" >/dev/null 2>&1

# Without these fonts captions and dialog sizes come out wrong.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -w
echo "$want" > "$stamp"
