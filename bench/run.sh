#!/usr/bin/env bash
# Builds tallyrow and the benchmark, then times tallyrow on a 1,000,000-record
# (1 GB) user base against cat. Needs about 1 GB free in $TMPDIR (or /tmp);
# extra arguments go to chart_bench (--records N, --reps N, --dir PARENT).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j8 --target tallyrow chart_bench
# Not exec: the children this shell has waited for (the build) would count
# in the benchmark's RUSAGE_CHILDREN peak.
./build/bench/chart_bench "$@"
