#!/usr/bin/env bash
# Builds the three programs the sample needs (tallyrow, tallyrow-view,
# tallyrow-sample-bbs; preset `sample`, no tests) into build-sample/, writes
# the sample BBS into build-sample/sample-bbs and runs node 1 on it.
#
# The sample (sample/bbs.txt) keeps its files on DOS drive C:, which is mapped
# to build-sample/sample-bbs: the BBS home directory C:\TOLVEN is
# build-sample/sample-bbs/TOLVEN and the data directory C:\TOLVEN\DATA holds
# the user base, the node statistics and the chart talrow.pcb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh sample
cmake --preset sample >/dev/null
cmake --build --preset sample

bin="$PWD/build-sample"
root="$bin/sample-bbs"
rm -rf "$root"
"$bin/tools/tallyrow-sample-bbs" sample/bbs.txt "$root/TOLVEN"

cd "$root"
TALLYROW_DRIVE_C="$root" TOLVEN='C:\TOLVEN' "$bin/tallyrow/tallyrow" 1
echo

chart="$root/TOLVEN/DATA/talrow.pcb"
echo "Chart: $chart"
# The chart is code page 437 with CR LF line ends; shown here as UTF-8 text,
# its colour codes as they stand.
iconv -f CP437 -t UTF-8 "$chart" | tr -d '\r'
echo
echo "As callers see it:"
"$bin/viewer/tallyrow-view" "$chart"
# The chart published: ANSI art with SAUCE and a web page, under build/.
mkdir -p "$OLDPWD/build"
"$bin/viewer/tallyrow-view" "$chart" --title "Top uploaders" \
  --ans "$OLDPWD/build/talrow.ans" --html "$OLDPWD/build/talrow.html"
echo "Exports: build/talrow.ans, build/talrow.html"
