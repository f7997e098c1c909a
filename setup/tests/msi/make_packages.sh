#!/bin/sh
# Builds the MSI tests' packages into OUTDIR: full.msi and full2.msi (the same
# product built twice, so only the package code differs) and plain.msi.
set -e
out=${1:?usage: make_packages.sh OUTDIR}
mkdir -p "$out"
cd "$(dirname "$0")"
wixl -o "$out/full.msi" full.wxs
wixl -o "$out/full2.msi" full.wxs
wixl -o "$out/plain.msi" plain.wxs
