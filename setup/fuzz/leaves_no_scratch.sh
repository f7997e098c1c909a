#!/bin/sh
# Runs a fuzz target for a few inputs and fails when the scratch folder it
# made (km_<name>_<pid> in /dev/shm or /tmp) outlives it.
target=$1
"$target" -seed=1 -runs=50 >/dev/null 2>&1 &
pid=$!
wait $pid || { echo "$target failed"; exit 1; }
for left in /dev/shm/km_*_$pid /tmp/km_*_$pid; do
    if [ -e "$left" ]; then
        echo "left behind: $left"
        rm -rf "$left"
        exit 1
    fi
done
