#!/usr/bin/env bash
# Runs the test suite of a finished build once more as the unprivileged user
# `nobody`, so a test that passes only because root ignores permissions, or
# that writes outside its own temporary directories, fails.
#
# What runs where: the test programs and the programs they test run from
# BUILD itself, in the working directories the build gave them (the paths are
# built into them), so nobody must be able to reach and read BUILD (every
# directory on the way needs o+x; a clone in root's home, mode 0700, cannot be
# tested this way: build in a directory nobody reaches). Nothing in BUILD is
# changed or handed over. ctest reads the test lists through a copy in a fresh
# directory owned by nobody, keeps its logs there, and the tests make their
# temporary directories under it (TMPDIR); it is removed at the end.
#
#   scripts/test-as-nobody.sh [BUILD] [CTEST-ARGS...]   (default: build-release-clang; run as root)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build-release-clang}")"
shift || true
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root (it switches to nobody with setpriv)" >&2
  exit 2
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if ! "${as_nobody[@]}" test -x "$build/tests/test_chart"; then
  echo "$0: nobody cannot reach $build/tests (every directory on the path needs o+x)" >&2
  exit 1
fi

home="$(mktemp -d /tmp/tallyrow-nobody.XXXXXX)"
trap 'rm -rf "$home"' EXIT
# The test lists only: the CTestTestfile.cmake of each directory of the build
# (they name the lists gtest_discover_tests wrote, in BUILD, by absolute path).
mkdir -p "$home/tests"
(cd "$build" && find . -name CTestTestfile.cmake -type f -exec cp --parents {} "$home/tests/" \;)
mkdir -p "$home/tmp"
chown -R nobody:nogroup "$home"
jobs="${TEST_JOBS:-$(nproc)}"
echo "tests as nobody: the programs of $build, test lists and temporary files in $home"
"${as_nobody[@]}" env HOME="$home" TMPDIR="$home/tmp" \
  ctest --test-dir "$home/tests" --output-on-failure -j"$jobs" "$@"
