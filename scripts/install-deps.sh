#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, only those missing.
#
#   scripts/install-deps.sh PURPOSE...
#
#   sample   build and run the three programs of scripts/sample.sh
#   test     build everything and run the tests (scripts/test.sh)
#   fuzz     the libFuzzer targets: clang and its sanitizer run-time (scripts/fuzz.sh)
#   package  the hardened Debian package and its lintian check (scripts/package.sh)
#   ci       all of the above (.ci/run)
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 sample|test|fuzz|package|ci..." >&2
  exit 2
fi

build=(cmake g++ make libansilove-dev libsqlite3-dev)
# The tests build against GoogleTest and libpng (which reads the renderers'
# pictures); the other packages of `test` are tools single cases use, and a
# case whose tool is missing is skipped, saying why. What each one's absence
# skips, for the message of a run that cannot install it:
test_build=(libgtest-dev libpng-dev)
declare -A skipped=(
  [tmux]="the terminal cases"
  [help2man]="the man pages and their checks"
  [chromium-headless-shell]="the web page drawn by a browser"
  [systemd]="systemd-analyze verify of the units"
  [man-db]="the installed units' man page check"
  [strace]="the order of a run's host calls and the kill at the chart's rename"
  [e2fsprogs]="the ext4 power-cut case (as root)"
  [dosfstools]="the FAT case (as root)"
  [bindfs]="the chart on a file system that rebuilds full paths (as root)"
  [git]="the package's commit-dated file times"
)
test_tools=(tmux help2man chromium-headless-shell systemd man-db strace e2fsprogs dosfstools bindfs git)
packages=()
optional=()
for purpose in "$@"; do
  case "$purpose" in
    sample) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" "${test_build[@]}"); optional+=("${test_tools[@]}") ;;
    fuzz) packages+=("${build[@]}" clang libclang-rt-dev) ;;
    package) packages+=("${build[@]}" help2man dpkg-dev lintian) ;;
    ci) packages+=("${build[@]}" "${test_build[@]}" "${test_tools[@]}" clang libclang-rt-dev dpkg-dev lintian) ;;
    *) echo "$0: unknown purpose '$purpose'" >&2; exit 2 ;;
  esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  installed "$p" || missing+=("$p")
done
for p in $(printf '%s\n' "${optional[@]}" | sort -u); do
  printf '%s\n' "${packages[@]}" | grep -qx -- "$p" && continue
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    # Without root nothing is installed: the run goes on when only tools
    # of single cases are missing, and stops when the build needs one.
    needed=()
    for p in "${missing[@]}"; do
      printf '%s\n' "${packages[@]}" | grep -qx -- "$p" && needed+=("$p")
    done
    if [ ${#needed[@]} -gt 0 ]; then
      echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
      exit 1
    fi
    for p in "${missing[@]}"; do
      echo "missing package $p (run this script as root to install it): skipped: ${skipped[$p]}" >&2
    done
    exit 0
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
