#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora: OUTDIR/<target>/<seed>. The seeds are
# built from named fields by fuzz/seeds/seeds_main.cpp (tallyrow-fuzz-seeds in
# the fuzz build), so the repository keeps no binary inputs.
#   scripts/fuzz-corpus.sh [OUTDIR]    (default: build-fuzz/corpus-seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-fuzz/corpus-seeds}"
generator=build-fuzz/fuzz/tallyrow-fuzz-seeds
if [ ! -x "$generator" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target tallyrow-fuzz-seeds
fi
rm -rf "$out"
mkdir -p "$out"
"$generator" "$out"
for dir in "$out"/*/; do
  echo "seeds: $(basename "$dir") $(find "$dir" -type f | wc -l)"
done
