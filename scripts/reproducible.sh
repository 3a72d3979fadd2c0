#!/usr/bin/env bash
# Builds the Debian package twice from the commit checked out, each time in
# a fresh build directory of its own (scripts/package.sh, the hardening and
# lintian checks included), and compares the two .deb files byte for byte.
# Prints both checksums; exit 1 when they differ, with the files that do.
#
#   scripts/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-reproducible.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  rm -rf "build-reproducible-$n"
  bash scripts/package.sh "build-reproducible-$n" > "$work/package-$n.log" 2>&1 ||
    { tail -n 40 "$work/package-$n.log"; exit 1; }
  cp build-reproducible-"$n"/*.deb "$work/$n.deb"
  rm -rf "build-reproducible-$n"
done
sha256sum "$work/1.deb" "$work/2.deb" | sed "s|$work/||"
if cmp -s "$work/1.deb" "$work/2.deb"; then
  echo "reproducible: the two packages are the same bytes"
  exit 0
fi
echo "reproducible: the two packages differ:"
for n in 1 2; do mkdir "$work/x$n" && dpkg-deb -R "$work/$n.deb" "$work/x$n"; done
diff -rq "$work/x1" "$work/x2" || true
exit 1
