#!/usr/bin/env bash
# Builds tallyrow-top and its benchmark, then times recording and the week's
# ranking at 10^4, 10^5 and 10^6 users against cat of the user base, and the
# weekly run, the web query and tallyrow-inspect --history on histories of 52
# and 520 snapshots of 10^4 users. Needs about 1.2 GB free in $TMPDIR (or
# /tmp); arguments go to top_bench (--sizes N,N,... --snapshots N,N,...
# --history-users N --reps N --dir PARENT --keep; an empty list skips its
# part), and the Mystic and ENiGMA½ readers and tallyrow-top on them at 10^5
# and 10^6 users against cat of their files (--board-sizes N,N,...). Then
# board_bench times the Synchronet and WWIV readers at 10^5 and 10^6 users
# against cat of their files (BOARD_BENCH_ARGS go to it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j4 --target tallyrow-top tallyrow-inspect top_bench board_bench
./build/bench/top_bench "$@"
# shellcheck disable=SC2086
./build/bench/board_bench ${BOARD_BENCH_ARGS:-}
