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
packages=()
for purpose in "$@"; do
  case "$purpose" in
    sample) packages+=("${build[@]}") ;;
    # libpng reads the renderers' pictures, the browser draws the web page
    # and systemd-analyze checks the units, for the tests only; strace,
    # mkfs.ext4, mkfs.vfat and bindfs show the chart's host calls and give
    # it real file systems (as root).
    test) packages+=("${build[@]}" libgtest-dev tmux help2man libpng-dev chromium-headless-shell systemd strace
                     e2fsprogs dosfstools bindfs) ;;
    fuzz) packages+=("${build[@]}" clang libclang-rt-dev) ;;
    package) packages+=("${build[@]}" help2man dpkg-dev lintian) ;;
    ci) packages+=("${build[@]}" libgtest-dev tmux help2man libpng-dev chromium-headless-shell systemd clang libclang-rt-dev
                   dpkg-dev lintian strace e2fsprogs dosfstools bindfs) ;;
    *) echo "$0: unknown purpose '$purpose'" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
