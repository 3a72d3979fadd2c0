#!/usr/bin/env bash
# Each rule of scripts/check-layering.sh is tried against a violation planted
# in a copy of the product folders: the copy as it is passes, and each plant
# makes the check fail with its own message. The copy lives in a temporary
# directory of its own; the working tree is never touched.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-layering-XXXXXX")
trap 'rm -rf "$work"' EXIT

folders=(codec host files process history machine records backend text boards status serial door chart lists tallyrow viewer inspect top live)
fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp "$source_root/scripts/check-layering.sh" "$work/tree/scripts/"
  for f in "${folders[@]}"; do cp -r "$source_root/$f" "$work/tree/"; done
}

failures=0
fresh_copy
if ! out=$(bash "$work/tree/scripts/check-layering.sh" 2>&1); then
  echo "the unchanged copy fails the check:"
  echo "$out"
  exit 1
fi

# plant NAME FILE LINE EXPECTED: appends LINE to FILE (relative to the copy)
# and expects the check to fail with a message holding EXPECTED.
plant() {
  local name=$1 file=$2 line=$3 expected=$4
  fresh_copy
  printf '%s\n' "$line" >>"$work/tree/$file"
  local out status=0
  out=$(bash "$work/tree/scripts/check-layering.sh" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL $name: the check passed"
    failures=$((failures + 1))
  elif [[ $out != *"$expected"* ]]; then
    echo "FAIL $name: no \"$expected\" in:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

plant "environment read above the platform floors" machine/io_bus.cpp \
  'static const char* home = std::getenv("TOLVEN");' "environment read outside process/settings.cpp"
plant "environment read inside the platform floors" process/console.cpp \
  'static const char* rows = ::getenv("ROWS");' "environment read outside process/settings.cpp"
plant "environ walked" files/path_mapping.cpp \
  'static char** all = environ;' "environment read outside process/settings.cpp"
plant "raw write above the platform floors" door/setup.cpp \
  'static void leak() { ::write(1, "x", 1); }' "raw host call ::write outside the real host"
plant "raw open in the file services" files/record_file.cpp \
  'static int sneak() { return ::open("/etc/passwd", 0); }' "raw host call ::open outside the real host"
plant "raw open beside the host seam" host/link_policy.cpp \
  'static int sneak() { return ::open("/etc/passwd", 0); }' "raw host call ::open outside the real host"
plant "raw open in the host seam, whose calls go through the host interface" host/host_seam.cpp \
  'static int sneak() { return ::open("/etc/passwd", 0); }' "raw host call ::open outside the real host"
plant "raw stat in the run's files" host/run_files.cpp \
  'static int sneak(struct stat* st) { return ::stat("x", st); }' "raw host call ::stat outside the real host"
plant "raw rename beside an allowed exception" files/temp_registry.cpp \
  'static int sneak() { return ::renameat(0, "a", 0, "b"); }' "raw host call ::renameat outside the real host"
plant "raw unlink where only the terminal's write is allowed" process/terminal.cpp \
  'static int sneak() { return ::unlink("x"); }' "raw host call ::unlink outside the real host"
plant "raw extended attribute call beside the replacing file" files/replace_at_close.cpp \
  'static int sneak() { return ::fsetxattr(0, "user.x", "", 0, 0); }' "raw host call ::fsetxattr outside the real host"
plant "file I/O header in the path lookup, whose calls are the seam's now" files/path_mapping.cpp \
  '#include <sys/stat.h>' "is a system header of file I/O, which only host/ includes"
plant "raw stat in the path lookup" files/path_mapping.cpp \
  'static int sneak(struct stat* st) { return ::stat("x", st); }' "raw host call ::stat outside the real host"
plant "raw directory listing in the leftover sweep" files/temp_registry.cpp \
  'static void* sneak() { return ::opendir("."); }' "raw host call ::opendir outside the real host"
plant "raw close in a text file" files/text_file.cpp \
  'static int sneak() { return ::close(3); }' "raw host call ::close outside the real host"
plant "raw readlink in the tree's bounds" files/tree_bounds.cpp \
  'static long sneak(char* b) { return ::readlink("x", b, 1); }' "raw host call ::readlink outside the real host"
plant "raw fcntl in the trace file" process/trace_file.cpp \
  'static int sneak() { return ::fcntl(3, 1); }' "raw host call ::fcntl outside the real host"
plant "raw lseek in the history" history/history_file.cpp \
  'static long sneak() { return ::lseek(3, 0, 0); }' "raw host call ::lseek outside the real host"
plant "raw fstat in the link rule, which reaches the host through the interface" host/link_policy.cpp \
  'static int sneak(struct stat* st) { return ::fstat(3, st); }' "raw host call ::fstat outside the real host"
plant "include up a floor" door/setup.cpp \
  '#include "chart/chart_file.h"' "includes chart/"
plant "file service including the process" files/record_file.cpp \
  '#include "process/runtime.h"' "files/ (floor 2) includes process/ (floor 3), not below it"
plant "host floor including the file services" host/host_seam.cpp \
  '#include "files/path_mapping.h"' "host/ (floor 1) includes files/ (floor 2), not below it"
plant "codec including the host" codec/cp437.cpp \
  '#include "host/host_error.h"' "codec/ (floor 0) includes host/ (floor 1), not below it"
plant "process beside the history" process/heap.cpp \
  '#include "history/history_file.h"' "process/ (floor 3) includes history/ (floor 3), not below it"
plant "rooms of a floor including one another" files/path_mapping.cpp \
  '#include "files/record_file.h"' "includes run in a loop inside the platform floors"
plant "a process room including the console, which stops through it" process/signals.cpp \
  '#include "process/console.h"' "includes run in a loop inside the platform floors"
plant "host header above the platform floors" chart/chart.cpp \
  '#include <cstdio>' "<cstdio> is not a standard C++ header allowed above the platform floors"
plant "file I/O header in the process floor" process/heap.cpp \
  '#include <sys/stat.h>' "<sys/stat.h> is a system header of file I/O, which only host/ includes"
plant "file I/O header in the codecs" codec/json_text.cpp \
  '#include <fcntl.h>' "<fcntl.h> is a system header of file I/O, which only host/ includes"
plant "file I/O header in a record file, which reads its status in host's own values" files/record_file.cpp \
  '#include <sys/stat.h>' "<sys/stat.h> is a system header of file I/O, which only host/ includes"
plant "stdio in the console, whose streams the host writes" process/console.cpp \
  '#include <cstdio>' "<cstdio> is a system header of file I/O, which only host/ includes"
plant "file I/O header beside the history's own, the open flags alone" history/history_file.cpp \
  '#include <sys/stat.h>' "<sys/stat.h> is a system header of file I/O, which only host/ includes"
plant "file I/O header beside the signal handler's removal" files/temp_registry.cpp \
  '#include <fcntl.h>' "<fcntl.h> is a system header of file I/O, which only host/ includes"
plant "stream call above the platform floors" status/status_bar.cpp \
  'static void say() { std::fputs("x", stdout); }' "host file or environment calls above the platform floors"
plant "host seam above the file services" chart/chart.cpp \
  '#include "host/host_seam.h"' "includes host/host_seam.h, which only host/, files/, process/ and the SQLite rooms of history/ use"
plant "host seam in the history's header" history/history_file.h \
  '#include "host/host_seam.h"' "includes host/host_seam.h, which only host/, files/, process/ and the SQLite rooms of history/ use"
plant "machine reaching the host around its backends" machine/int14.cpp \
  '#include "host/serial_line.h"' "machine/ reaches the outside through its backends"
plant "sqlite outside the history" lists/top_run.cpp \
  '#include <sqlite3.h>' "<sqlite3.h> belongs to history/history_file.cpp and history/read_only_database.cpp alone"
plant "sqlite in a board's reader, which reads through the read-only database" boards/enigma_users.cpp \
  '#include <sqlite3.h>' "<sqlite3.h> belongs to history/history_file.cpp and history/read_only_database.cpp alone"
plant "host seam in a board's reader" boards/mystic_users.cpp \
  '#include "host/host_seam.h"' "includes host/host_seam.h, which only host/, files/, process/ and the SQLite rooms of history/ use"
plant "read-only database reached by the chart" chart/chart.cpp \
  '#include "history/read_only_database.h"' "includes the read-only database, which only boards/ use"
plant "SQLite's open guard outside the history" boards/enigma_users.cpp \
  '#include "history/sqlite_guard.h"' "includes SQLite's open guard, which only history/ uses"
plant "floor linked that no file includes" serial/CMakeLists.txt \
  'target_link_libraries(tallyrow_serial PUBLIC tallyrow_text)' "serial/CMakeLists.txt links"
plant "floor included that is not linked" history/history_file.cpp \
  '#include "files/whole_file.h"' "history/CMakeLists.txt links"

[ "$failures" -eq 0 ] || exit 1
echo "every planted violation is caught"
