#!/usr/bin/env bash
# Runs the test suite of a finished build once as the unprivileged user
# `nobody`, on a copy of the build tree owned by that user, so a test that
# reaches outside its own temporary directories, or that passes only because
# root ignores permissions, fails. The test programs themselves stay where
# they were built and must be readable by nobody.
#
#   scripts/test-as-nobody.sh [BUILD]      (default: build-release-clang; run as root)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build-release-clang}")"
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root (it switches to nobody with setpriv)" >&2
  exit 2
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if ! "${as_nobody[@]}" test -x "$build/tests/test_chart"; then
  echo "$0: nobody cannot reach $build/tests (every directory on the path needs o+x)" >&2
  exit 1
fi

copy="$(mktemp -d /tmp/tallyrow-nobody.XXXXXX)"
trap 'rm -rf "$copy"' EXIT
cp -a "$build" "$copy/build"
chown -R nobody:nogroup "$copy"
echo "tests as nobody on a copy of $build"
"${as_nobody[@]}" env HOME="$copy" ctest --test-dir "$copy/build" --output-on-failure -j8
