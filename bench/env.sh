# Sourced by the bench scripts: where the prefix lives and how Wine is run.
: "${ROOT:?}"
BUILD=${BUILD:-${KM_BUILD:-$ROOT/build}}
# KM_WINEPREFIX: a throwaway copy of the prefix for tests that install software.
export WINEPREFIX=${KM_WINEPREFIX:-$BUILD/wine/prefix}
# KM_WINEARCH=win64: a 64-bit prefix (KM_WINEPREFIX names it), for the platform tests.
export WINEARCH=${KM_WINEARCH:-win32}
export WINEDEBUG=-all
# KM_DLL_OVERRIDES adds overrides for one run (a test may disable a DLL: "raredaro=").
export WINEDLLOVERRIDES="mscoree,mshtml=${KM_DLL_OVERRIDES:+;$KM_DLL_OVERRIDES}"
BENCH_TMP=$BUILD/wine/tmp
mkdir -p "$BENCH_TMP"

# Unix path below ROOT -> Windows path on the T: drive.
to_windows_path() {
  local p=$1
  case "$p" in
    "$ROOT"/*) p=${p#"$ROOT"/}; printf 'T:\\%s' "${p//\//\\}" ;;
    "$ROOT") printf 'T:\\' ;;
    *) printf '%s' "$p" ;;
  esac
}
