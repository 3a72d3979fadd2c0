#!/usr/bin/env bash
# Peak memory and time of `tallyrow-inspect --rank` on user bases of
# 1,000,000 and 10,000,000 records (1 GB and 10 GB in $TMPDIR or /tmp, one
# after the other), next to the chart run on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j4 --target tallyrow tallyrow-inspect chart_bench
for records in 1000000 10000000; do
  ./build/bench/chart_bench --records "$records" --reps 1 --rank "$@"
done
