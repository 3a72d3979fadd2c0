#!/usr/bin/env bash
# Builds the Debian package as a distribution would: Debian's build flags with
# every hardening feature (fortify, stack protector, full RELRO, immediate
# binding, PIE), no tests, stripped programs. Then checks the programs for the
# hardening and the package with lintian --pedantic; a lintian error or
# warning fails the script.
#
# The package's dates (file times, man pages) are the last commit's, so two
# builds of one commit give the same bytes (scripts/reproducible.sh).
#
#   scripts/package.sh [BUILD]  # BUILD/tallyrow_<version>_<arch>.deb (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package

build="${1:-build-package}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
# Debian's flags map the source directory out of the debug information; the
# build directory is mapped too, so a build elsewhere gives the same bytes.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$PWD/$build=build"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_STRIP="$PWD/cmake/strip-for-package.sh" >/dev/null
cmake --build "$build" -j8
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/*.deb)"
echo "package: $deb"

# The hardening, as the programs carry it.
status=0
# Fortification is a compile flag: every compile command must carry it. The
# __*_chk calls it leaves are listed where a program makes any; a program whose
# host calls all go through plain write() and read() on sized buffers has none
# to make, which lintian notes only as information.
commands="$build/compile_commands.json"
total=$(grep -c '"command"' "$commands")
fortified=$(grep '"command"' "$commands" | grep -c -- '-D_FORTIFY_SOURCE=')
if [ "$total" -eq 0 ] || [ "$fortified" -ne "$total" ]; then
  echo "hardening: $((total - fortified)) of $total compile commands lack -D_FORTIFY_SOURCE"
  status=1
else
  echo "hardening: -D_FORTIFY_SOURCE in all $total compile commands"
fi
for program in tallyrow tallyrow-view tallyrow-inspect tallyrow-top tallyrow-sample-bbs; do
  file="$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)"
  dynamic="$(readelf -d "$file")"
  headers="$(readelf -lW "$file")"
  symbols="$(readelf -sW --dyn-syms "$file")"
  missing=()
  grep -q 'GNU_RELRO' <<< "$headers" || missing+=("RELRO")
  grep -qE 'BIND_NOW|FLAGS.*NOW' <<< "$dynamic" || missing+=("immediate binding")
  grep -q 'DYN (Position-Independent' <<< "$(readelf -hW "$file")" || missing+=("PIE")
  grep -q '__stack_chk_fail' <<< "$symbols" || missing+=("stack protector")
  checked=$(grep -oE '__[a-z_]+_chk' <<< "$(grep -v __stack_chk <<< "$symbols")" | sort -u | tr '\n' ' ' || true)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "hardening: $program lacks ${missing[*]}"
    status=1
  else
    echo "hardening: $program has full RELRO, immediate binding, PIE, stack protector; fortified calls: ${checked:-none made}"
  fi
done

echo "lintian --pedantic $(basename "$deb"):"
# lintian advises against running as root; as root it runs as nobody. It reads
# a copy of the package in a fresh directory of its own, from there: nobody may
# not reach the build tree (a clone in root's home, mode 0700).
lintian=(lintian --pedantic --display-info --fail-on error,warning)
check_dir="$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-lintian.XXXXXX")"
trap 'rm -rf "$check_dir"' EXIT
cp "$deb" "$check_dir/"
chmod 0755 "$check_dir"
chmod 0644 "$check_dir/$(basename "$deb")"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$check_dir"
  lintian=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$check_dir" "${lintian[@]}")
fi
if ! (cd "$check_dir" && "${lintian[@]}" "$(basename "$deb")"); then status=1; fi
echo "lintian: done"
exit $status
