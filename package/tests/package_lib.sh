# Sourced by the tests that read the built package back:
#   . package_lib.sh; make_test_package WINBUILD WORKDIR
# makes the package from the Windows build into WORKDIR/package (WORKDIR
# emptied first) and names it $msi; "table NAME" prints one table's rows.
make_test_package() {
  rm -rf "$2"
  mkdir -p "$2"
  "$(dirname "$0")/../make_package.sh" "$2/package" "$1" >/dev/null
  msi=$2/package/keepmark.msi
}
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
