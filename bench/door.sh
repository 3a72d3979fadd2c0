#!/usr/bin/env bash
# Builds tallyrow-door and its benchmark, then times the door on an 80x25
# pseudo-terminal with a DOOR32.SYS, on a TOLVEN board of 10^6 users with a
# history of 52 weekly snapshots: start to the first byte and to the menu
# (aim: within 100 ms), the key "1" to the "Counting ..." screen and to the
# first page of the week's list, and the door's peak memory. Needs about
# 3 GB free in $TMPDIR (or /tmp); arguments go to door_bench (--users N
# --weeks N --reps N --dir PARENT --keep).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j4 --target tallyrow-top tallyrow-door door_bench
./build/bench/door_bench "$@"
