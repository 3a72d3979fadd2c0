#!/usr/bin/env bash
# Redraws docs/sample-chart.png, the README's picture: the chart of the sample
# BBS (sample/bbs.txt) as `tallyrow-view --png` draws it. Run it after a change
# to the chart or the viewer; a test fails while the picture is out of date.
#
#   scripts/sample-picture.sh [BUILD]    (default: build-sample, made by sample.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build-sample}"
if [ ! -x "$bin/viewer/tallyrow-view" ]; then
  bash scripts/install-deps.sh sample
  cmake --preset sample >/dev/null
  cmake --build --preset sample
  bin=build-sample
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bin/tools/tallyrow-sample-bbs" sample/bbs.txt "$work/TOLVEN"
(cd "$work" && TALLYROW_DRIVE_C="$work" TOLVEN='C:\TOLVEN' "$OLDPWD/$bin/tallyrow/tallyrow" 1 >/dev/null)
"$bin/viewer/tallyrow-view" --png docs/sample-chart.png "$work/TOLVEN/DATA/talrow.pcb"
echo "docs/sample-chart.png redrawn"
