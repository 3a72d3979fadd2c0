#!/usr/bin/env bash
# Builds the four programs the sample needs (tallyrow, tallyrow-view,
# tallyrow-sample-bbs, tallyrow-top; preset `sample`, no tests) into
# build-sample/, writes the sample BBS into build-sample/sample-bbs, runs
# node 1 on it, and records a history of four weekly snapshots for the top
# lists (the user base as it stood three, two and one weeks ago, and now).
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

# The history of the three weeks before this one (top.db beside the tree).
history="$root/top.db"
bash scripts/sample-history.sh "$bin" "$root"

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

# This week's top uploaders from the history, recorded as the weekly run
# records them, with each row's move since last week's list; and the
# all-time top downloaders.
week="$root/TOLVEN/DATA/topweek.pcb"
TALLYROW_DRIVE_C="$root" TOLVEN='C:\TOLVEN' "$bin/top/tallyrow-top" --history "$history" --record --period week \
  --hide-zero 1 "$week"
echo
echo "This week's top uploaders ($week):"
"$bin/viewer/tallyrow-view" "$week"
echo
echo "The all-time top downloaders:"
TALLYROW_DRIVE_C="$root" TOLVEN='C:\TOLVEN' "$bin/top/tallyrow-top" --by down-bytes --top 5 1 - | "$bin/viewer/tallyrow-view" -
echo "History: $history (tallyrow-inspect --history $history lists its snapshots)"
