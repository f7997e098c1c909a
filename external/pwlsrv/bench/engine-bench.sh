#!/usr/bin/env bash
# Benchmark (not a test): a large package through the update engine (check,
# download, SHA-256 verification; pwlsrv_bench.exe under Wine) and through
# curl in the same run, then the engine's SHA-256 alone.
#   KM_BUILD=... external/pwlsrv/bench/engine-bench.sh [BYTES] [ROUNDS]
# CPU time of the engine is the program's own plus the wineserver's meanwhile
# (Wine's socket calls pass through it). Needs a built Windows tree and curl.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
export ROOT
export BUILD=${KM_BUILD:-$ROOT/build}
bytes=${1:-52428800}
rounds=${2:-3}
exe=$BUILD/win/httpclient/pwlsrv_bench.exe
tool=$ROOT/tools/pwlpublish/pwlpublish.py
[ -f "$exe" ] || { echo "no $exe: build the Windows tree first" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing (apt-get install curl)" >&2; exit 1; }
work=$(mktemp -d "$BUILD/pwlsrv-bench.XXXXXX")
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/keys" "$work/site"
python3 "$tool" genkey "$work/keys/test.pem" --bits 2048
python3 "$tool" export-key "$work/keys/test.pem" --blob "$work/keys/test.keyblob"
head -c "$bytes" /dev/urandom > "$work/site/big-2.0.exe"
printf '[Distribution]\nProduct=big\nInstalled=1.0\nVersion=2.0\nFile=big-2.0.exe\n' > "$work/site/big-2.0.dist"
# A serial above any the bench prefix accepted before (the engine keeps the
# highest it saw, in the registry too).
python3 "$tool" build "$work/site" --key "$work/keys/test.pem" --serial "$(date +%s%N)" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

cat > "$work/round.sh" <<'ROUND'
#!/usr/bin/env bash
set -euo pipefail
. "$ROOT/bench/env.sh"
ticks=$(getconf CLK_TCK)
wineserver_cpu() {
  for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    awk -v t="$ticks" '{ printf "%.3f\n", ($14 + $15) / t }' "$p/stat"; return
  done
  echo 0
}
for r in $(seq 1 "$ROUNDS"); do
  TIMEFORMAT='%U %S'
  { time curl -s -o "$WORK/curl.bin" -w '%{time_total}\n' "$URL/big-2.0.exe" > "$WORK/curl.out"; } 2> "$WORK/curl.cpu"
  read -r ctime < "$WORK/curl.out"; read -r cuser csys < "$WORK/curl.cpu"
  before=$(wineserver_cpu)
  "$ROOT/bench/wine-run.sh" "$EXE" "$URL" "$WORK" > "$WORK/engine.out"
  after=$(wineserver_cpu)
  cmp -s "$WORK/curl.bin" "$WORK/downloads/big-2.0.exe" || { echo "round $r: the two files differ" >&2; exit 1; }
  sed 's/[a-z]*=//g' "$WORK/engine.out" | {
    read -r wall user system got hashwall hashbytes checkwall
    awk -v r="$r" -v b="$got" -v ct="$ctime" -v cu="$cuser" -v cs="$csys" -v ot="$wall" -v ou="$user" \
        -v os="$system" -v wb="$before" -v wa="$after" -v hw="$hashwall" -v hb="$hashbytes" -v kw="$checkwall" 'BEGIN {
      ws = wa - wb
      printf "round %d  curl:   %6.3f s  %7.1f MB/s  cpu %.3f s\n", r, ct, b / ct / 1e6, cu + cs
      printf "round %d  engine: %6.3f s  %7.1f MB/s  cpu %.3f s (user %.3f, sys %.3f, wineserver %.3f), check, download and SHA-256 (the check %.3f s)\n",
             r, ot, b / ot / 1e6, ou + os + ws, ou, os, ws, kw
      printf "round %d  SHA-256 alone: %.1f MB/s  ratio %.2f\n", r, hb / hw / 1e6, (b / ot) / (hb / hw)
    }'
  }
done
ROUND
chmod +x "$work/round.sh"
export ROUNDS=$rounds EXE=$exe WORK=$work URL=http://127.0.0.1:$port
"$ROOT/bench/session.sh" "$work/round.sh"
