#!/usr/bin/env bash
# Records the sample BBS's history for the top lists: three weekly snapshots
# into ROOT/top.db, the user base of sample/bbs.txt as it stood three, two
# and one weeks before now. ROOT holds the sample tree (ROOT/TOLVEN), as
# scripts/sample.sh writes it; the week's own snapshot is the weekly run's.
#
#   scripts/sample-history.sh BUILD ROOT   (BUILD: a build with tools/ and top/)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(realpath "$1")"
root="$(realpath "$2")"
now=$(date +%s)
history="$root/top.db"
rm -f "$history"
work="$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-sample-history.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The history: each earlier week's user base is this one with that week's
# growth taken back, at a rate of its own for every user and week (1 to 10
# per cent of each counter), so the weekly lists differ and rows move.
for weeks in 3 2 1; do
  then="$work/week-$weeks"
  rm -rf "$then"
  awk -v weeks="$weeks" '
    /^\[/ { users = ($0 == "[users]"); print; next }
    users && /^ +[^ #]/ && index($0, "|") {
      n = split($0, cell, "|"); user++
      cut = 0
      for (week = 1; week <= weeks; week++) cut += ((user * 7 + week * 3) % 10 + 1) / 100
      line = cell[1] "|" cell[2]
      for (i = 3; i <= n; i++) {
        value = cell[i] + 0
        if (value > 0) value = int(value * (1 - cut))
        line = line "| " sprintf("%.0f", value) " "
      }
      print line; next
    }
    { print }' sample/bbs.txt > "$then.txt"
  "$bin/tools/tallyrow-sample-bbs" "$then.txt" "$then/TOLVEN" > /dev/null
  (cd "$then" && TALLYROW_DRIVE_C="$then" TOLVEN='C:\TOLVEN' TALLYROW_TOP_TIME=$((now - weeks * 7 * 86400)) \
     "$bin/top/tallyrow-top" --history "$history" --record 1 /dev/null)
  rm -rf "$then" "$then.txt"
done

