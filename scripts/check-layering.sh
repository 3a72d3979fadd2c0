#!/usr/bin/env bash
# The house has floors, and an include points only to its own folder or to a
# floor below it:
#
#   tallyrow/ viewer/ inspect/ top/  the programs (live/ is tallyrow-door)
#   lists/                            the top lists and their history's use
#   chart/                            the weekly chart
#   door/                             start-up, set-up, door files, shutdown
#   status/  serial/                  status bar; port drivers (side by side)
#   text/                             the kit's text helpers
#   boards/                           other boards' user bases (beside text/)
#   records/  backend/                file layouts as field tables; the
#                                     machine's host backends (side by side)
#   machine/                          the emulated PC
#   process/  history/                the process-wide objects; the counters'
#                                     history (side by side)
#   files/                            the program's files on the host
#   host/                             the host's calls, its errors, the Host
#   codec/                            CP437, shown names, JSON text (a leaf)
#
# codec/ to history/ are the platform floors. tests/, tools/, bench/ and fuzz/
# sit on top and may include any floor.
#
# Every file of a product folder is read (CMake files aside), and every
# include line however it is spaced or indented. A project include names its
# folder first, quoted ("door/kit.h") or in angle brackets (<door/kit.h>), and
# that folder must be the file's own or a floor below it.
#
# Only the platform floors talk to the host. Above them an angle include must
# be a standard C++ header other than <cstdio>, <csignal>, <fstream>,
# <filesystem>, <iostream>, <thread> and <future> (viewer/ may also include
# <ansilove.h>); no host file or environment call (fopen, fwrite, fprintf,
# stdout, getenv, system, popen and the like, with or without std:: or ::)
# is made; and the host seam (host/host_seam.h) is included by host/, files/,
# process/ and the two SQLite rooms of history/ (history_file.cpp and
# read_only_database.cpp: the opens of SQLite's files) alone.
#
# Inside the platform floors, a system header of file I/O (<fcntl.h>,
# <unistd.h>, <sys/stat.h>, <dirent.h>, <cstdio> and the like) is included
# by host/ alone: the services above it read a file's status, open a file
# and ask for access in host's own values (host/file_status.h), and write
# the standard streams through host/standard_streams.h. The exceptions, each
# for the headers it names, are listed below with their reasons.
#
# The environment is read in process/settings.cpp alone: no getenv,
# secure_getenv or environ anywhere else in the product folders. The raw
# host file calls are made in host/real_host.cpp alone, but for the
# async-signal-safe paths named below.
#
# Each folder's libraries link exactly the floors its files include: no floor
# linked that no file includes, none included that is not linked.
#
# The emulated PC reaches the host only through its backend handles
# (machine/backends.h), whose real implementations main makes in backend/: of
# the floors below, machine/ includes process/ansi.h (the cell type) and
# host/line_settings.h (a serial line's set-up, a value) alone.
#
# The counters' history is SQLite: <sqlite3.h> is included by the SQLite
# rooms of history/ alone (history_file.cpp, the history; read_only_database.cpp,
# another program's database opened read-only, a board's user base), and
# history/history_file.h only by the top lists and the programs that use the
# history (lists/, top/, inspect/), history/read_only_database.h only by
# boards/, and history/sqlite_guard.h (the guard they share) only inside
# history/, so the chart run never reaches SQLite.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A floor=(
  [codec]=0 [host]=1 [files]=2 [process]=3 [history]=3
  [machine]=4 [records]=5 [backend]=5 [text]=6 [boards]=6 [status]=7 [serial]=7
  [door]=8 [chart]=9 [lists]=10 [tallyrow]=11 [viewer]=11 [inspect]=11 [top]=11 [live]=11
)
product_folders=(codec host files process history machine records backend text boards status serial door chart lists tallyrow viewer inspect top live)
declare -A platform_floor=([codec]=1 [host]=1 [files]=1 [process]=1 [history]=1)
# The rooms that call SQLite and open its files through the seam.
declare -A sqlite_room=([history/history_file.cpp]=1 [history/read_only_database.cpp]=1)

# System headers of file I/O: the host floor's own.
declare -A file_io_header=()
for header in fcntl.h unistd.h sys/stat.h sys/statvfs.h sys/xattr.h sys/ioctl.h sys/mman.h sys/sendfile.h \
    dirent.h stdio.h stdio_ext.h cstdio fstream filesystem linux/fs.h; do
  file_io_header[$header]=1
done
# The files above host/ that may still include one, and which:
#   process/terminal.cpp   <unistd.h> <sys/ioctl.h>
#       the terminal's own writes to the standard descriptors and its
#       foreground test (write, tcgetpgrp), made from the exit hooks on a
#       signal too, where a call through the host interface, which a
#       stand-in may count and allocate in, has no place; beside them the
#       terminal device's own questions, whether it is one and its size
#       (isatty, TIOCGWINSZ), which are no file service's
#   process/trace_file.cpp <fcntl.h> <unistd.h>
#       the port trace, opened and appended to by its own calls: the port's
#       exit hook writes it, and may run on a signal
#   files/temp_registry.cpp <unistd.h>
#       the signal handler's removal of the pending temporary files
#       (unlinkat), and the process number in a temporary name
#   history/history_file.cpp <fcntl.h>
#       SQLite's open system call, replaced there: it takes open(2)'s flags
#       from SQLite and passes them on, with its own added
#   history/read_only_database.cpp <fcntl.h>
#       the open of another program's database, checked before SQLite
#       opens it: no link followed, no wait, no controlling terminal
declare -A file_io_exception=(
  ["process/terminal.cpp unistd.h"]=1
  ["process/terminal.cpp sys/ioctl.h"]=1
  ["process/trace_file.cpp fcntl.h"]=1
  ["process/trace_file.cpp unistd.h"]=1
  ["files/temp_registry.cpp unistd.h"]=1
  ["history/history_file.cpp fcntl.h"]=1
  ["history/read_only_database.cpp fcntl.h"]=1
)

# Standard C++20 headers a floor above the platform floors may include.
declare -A allowed_header=()
for header in \
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat \
    charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts \
    condition_variable coroutine csetjmp cstdarg cstddef cstdint cstdlib cstring ctime \
    cuchar cwchar cwctype deque exception execution format forward_list functional \
    initializer_list iomanip ios iosfwd istream iterator latch limits list locale map \
    memory memory_resource mutex new numbers numeric optional ostream queue random ranges \
    ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream \
    stack stdexcept stop_token streambuf string string_view syncstream system_error tuple \
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant \
    vector version; do
  allowed_header[$header]=1
done

status=0
report() {
  echo "$1"
  status=1
}

include_line='^[[:space:]]*#[[:space:]]*include(_next)?'
quoted="${include_line}[[:space:]]*\"([^\"]*)\""
angled="${include_line}[[:space:]]*<([^>]*)>"

for folder in "${product_folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    where="$file:${rest%%:*}"
    text=${rest#*:}
    if [[ $text =~ $quoted ]]; then
      kind=quoted
      path=${BASH_REMATCH[2]}
    elif [[ $text =~ $angled ]]; then
      kind=angled
      path=${BASH_REMATCH[2]}
    else
      report "$where: include not in a form this check reads: $text"
      continue
    fi

    if [ "$path" = host/host_seam.h ] && [ "$folder" != host ] && [ "$folder" != files ] &&
       [ "$folder" != process ] && [ -z "${sqlite_room[$file]+x}" ]; then
      report "$where includes host/host_seam.h, which only host/, files/, process/ and the SQLite rooms of history/ use"
    fi
    if [ "$path" = sqlite3.h ] && [ -z "${sqlite_room[$file]+x}" ]; then
      report "$where: <sqlite3.h> belongs to history/history_file.cpp and history/read_only_database.cpp alone"
      continue
    fi
    if [ "$path" = history/read_only_database.h ] && [ "$folder" != boards ] && [ "$file" != history/read_only_database.cpp ]; then
      report "$where includes the read-only database, which only boards/ use"
    fi
    if [ "$path" = history/sqlite_guard.h ] && [ "$folder" != history ]; then
      report "$where includes SQLite's open guard, which only history/ uses"
    fi
    if [ "$kind" = angled ] && [ -n "${platform_floor[$folder]+x}" ] && [ "$folder" != host ] &&
       [ -n "${file_io_header[$path]+x}" ] &&
       [ -z "${file_io_exception["$file $path"]+x}" ]; then
      report "$where: <$path> is a system header of file I/O, which only host/ includes"
      continue
    fi
    if [ "$folder" = machine ] && [ "$kind" = quoted ] && [[ $path == */* ]] && [ "${path%%/*}" != machine ] &&
       [ "$path" != process/ansi.h ] && [ "$path" != host/line_settings.h ]; then
      report "$where: machine/ reaches the outside through its backends (machine/backends.h), so of the floors below it includes process/ansi.h and host/line_settings.h alone"
      continue
    fi
    if [ "$path" = history/history_file.h ] && [ "$folder" != lists ] && [ "$folder" != top ] && [ "$folder" != inspect ] &&
       [ "$file" != history/history_file.cpp ]; then
      report "$where includes the history, which only lists/, top/ and inspect/ use"
    fi

    target=""
    [[ $path == */* ]] && target=${path%%/*}
    if [ "$kind" = angled ]; then
      if [ -n "$target" ] && [ -n "${floor[$target]+x}" ]; then
        :  # a project include in angle brackets: a folder edge, checked below
      elif [ -n "${platform_floor[$folder]+x}" ]; then
        continue  # the host side includes what it needs
      elif [ -z "$target" ] && [ -n "${allowed_header[$path]+x}" ]; then
        continue
      elif [ "$folder" = viewer ] && [ "$path" = ansilove.h ]; then
        continue
      else
        report "$where: <$path> is not a standard C++ header allowed above the platform floors"
        continue
      fi
    elif [ -z "$target" ]; then
      report "$where: \"$path\" names no folder"
      continue
    fi

    [ "$target" = "$folder" ] && continue
    if [ -z "${floor[$target]+x}" ]; then
      report "$where includes from $target/, which is not a floor of the house"
    elif [ "${floor[$target]}" -ge "${floor[$folder]}" ]; then
      report "$where: $folder/ (floor ${floor[$folder]}) includes $target/ (floor ${floor[$target]}), not below it"
    fi
  done < <(grep -rnE "$include_line" "$folder" --exclude=CMakeLists.txt --exclude='*.cmake' || true)
done

# Host file and environment calls above the platform floors: C stream functions called
# bare, as std:: or as ::, the standard streams, and the environment. A member
# or another namespace's function of the same name (x.remove(, text::puts() is
# not the host's; "/dev/stdin" in a string is a path, not the stream.
host_functions='fopen|fdopen|freopen|fread|fwrite|fgets|fgetc|getc|getchar|fputs|fputc|putc|putchar|fprintf|vfprintf|printf|vprintf|puts|perror|fscanf|scanf|fflush|fclose|fseek|ftell|rewind|setvbuf|remove|rename|tmpfile|tmpnam|getenv|secure_getenv|system|popen|pclose'
host_calls="(^|[^[:alnum:]_:.>])(std::|::)?($host_functions)[[:space:]]*\\(|(^|[^[:alnum:]_])FILE[[:space:]]*\\*|(^|[^/[:alnum:]_])std(out|err|in)\\b|(^|[^[:alnum:]_])(std::)?(cout|cerr|clog|cin)\\b"
for folder in "${product_folders[@]}"; do
  [ -n "${platform_floor[$folder]+x}" ] && continue
  [ -d "$folder" ] || continue
  calls=$(grep -rnE "$host_calls" "$folder" --exclude=CMakeLists.txt --exclude='*.cmake' |
          grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
  if [ -n "$calls" ]; then
    report "host file or environment calls above the platform floors (in $folder/):"
    echo "$calls"
  fi
done

# Settings come from main: the environment is read in process/settings.cpp
# alone (readSettings, called by each program's main), in every product
# folder, the platform floors included. The harnesses on top (tests/, fuzz/, tools/,
# bench/) may read their own variables.
environment_calls='(^|[^[:alnum:]_.>])(std::|::)?(getenv|secure_getenv)[[:space:]]*\(|(^|[^[:alnum:]_.>])(::)?(environ|__environ)\b'
for folder in "${product_folders[@]}"; do
  [ -d "$folder" ] || continue
  calls=$(grep -rnE "$environment_calls" "$folder" --exclude=CMakeLists.txt --exclude='*.cmake' |
          grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | grep -v '^process/settings\.cpp:' || true)
  if [ -n "$calls" ]; then
    report "environment read outside process/settings.cpp:"
    echo "$calls"
  fi
done

# One real host: the raw host file calls (written ::open and so on, as the
# house writes host calls: the opens, reads, writes, renames, links and
# removals, the extended attributes, and the look-asides: the stat family,
# access, readlink, realpath, a directory listing, close, lseek, fcntl,
# dup, fchmod, fchown, sync, ioctl and getcwd) are made in host/real_host.cpp alone, in every product folder: it implements
# the host interface (host/host.h) the seam and every file service reach the
# host through, so a wrapper around it (the failure host, a test's host)
# sees every call. The exceptions are the async-signal-safe paths, which may
# run in a signal handler and so cannot go through an interface that counts
# and allocates:
#   files/temp_registry.cpp ::unlinkat       the signal handler's removal of
#                                            the pending temporary files
#   process/terminal.cpp ::write             the terminal's writes, also from
#                                            the exit hooks on a signal, and
#                                            the failure lines of the stop and
#                                            the signal handler
#   process/trace_file.cpp ::open ::write    the port trace (no program file),
#                                            appended from the port's exit
#                                            hook, which may run on a signal
#   host/signal_hold.cpp ::write             the failure seam's hold line, just
#                                            before the wait for the signal
#                                            that ends the run
# and, beside the terminal's termios calls, which the pattern does not name:
#   host/door_line.cpp ::ioctl               the caller's window size
#                                            (TIOCGWINSZ) on the door's
#                                            terminal, no file
# SQLite's own I/O for the counters' history and the read-only databases
# (the SQLite rooms of history/) is outside the host: the library makes its
# calls itself.
raw_calls='(^|[^[:alnum:]_.>])::(open|openat|creat|read|pread|readv|write|pwrite|writev|fsync|fdatasync|rename|renameat|renameat2|link|linkat|ftruncate|truncate|unlink|unlinkat|[lf]?(get|set|list|remove)xattr|stat|lstat|fstat|fstatat|statx|access|faccessat|readlink|readlinkat|opendir|fdopendir|readdir|closedir|getdents64|close|lseek|fcntl|dup|dup2|dup3|fchmod|fchown|ioctl|getcwd|realpath|sync|syncfs)[[:space:]]*\('
declare -A raw_call_exception=(
  ["files/temp_registry.cpp unlinkat"]=1
  ["process/terminal.cpp write"]=1
  ["process/trace_file.cpp open"]=1
  ["process/trace_file.cpp write"]=1
  ["host/signal_hold.cpp write"]=1
  ["host/door_line.cpp ioctl"]=1
)
for folder in "${product_folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    [ "$file" = host/real_host.cpp ] && continue
    rest=${hit#*:}
    text=${rest#*:}
    [[ $text =~ ^[[:space:]]*// ]] && continue
    while [[ $text =~ $raw_calls ]]; do
      call=${BASH_REMATCH[2]}
      if [ -z "${raw_call_exception["$file $call"]+x}" ]; then
        report "$file:${rest%%:*}: raw host call ::$call outside the real host (host/real_host.cpp)"
      fi
      text=${text#*"::$call"}
    done
  done < <(grep -rnE "$raw_calls" "$folder" --exclude=CMakeLists.txt --exclude='*.cmake' || true)
done

# No include runs back up inside the platform floors either: the rooms of a
# floor (a header and its source, named alike) include one another in one
# direction only, so that every room can be read, built and tested on what
# lies below it. tsort reports a loop of rooms.
room_edges=$(for folder in "${product_folders[@]}"; do
  [ -n "${platform_floor[$folder]+x}" ] && [ -d "$folder" ] || continue
  grep -rnoE "$include_line"'[[:space:]]*["<][a-z_]+/[a-z_0-9]+\.h' "$folder" --exclude=CMakeLists.txt |
    while IFS= read -r hit; do
      file=${hit%%:*}
      included=$(echo "$hit" | sed -E 's/.*["<]//; s/\.h$//')
      [ -n "${platform_floor[${included%%/*}]+x}" ] || continue
      room=${file%.*}
      [ "$room" != "$included" ] && echo "$included $room"
    done
done | sort -u)
if [ -n "$room_edges" ]; then
  loops=$(echo "$room_edges" | tsort 2>&1 >/dev/null || true)
  if [ -n "$loops" ]; then
    report "includes run in a loop inside the platform floors:"
    echo "$loops"
  fi
fi

# The floors a folder's CMakeLists.txt links (tallyrow_<folder> names, its own
# aside) against the floors its files include.
for folder in "${product_folders[@]}"; do
  [ -f "$folder/CMakeLists.txt" ] || continue
  linked=$(grep -oE 'tallyrow_[a-z]+' "$folder/CMakeLists.txt" | sed 's/^tallyrow_//' |
           grep -vxE "$folder|${folder}_sources|${folder}_include" | sort -u || true)
  linked=$(for l in $linked; do if [ -n "${floor[$l]+x}" ]; then echo "$l"; fi; done | sort -u)
  included=$(grep -rhoE "$include_line"'[[:space:]]*["<][a-z_]+/' "$folder" --exclude=CMakeLists.txt --exclude='*.cmake' |
             sed -E 's/.*["<]//; s/\/$//' | sort -u |
             while read -r f; do if [ "$f" != "$folder" ] && [ -n "${floor[$f]+x}" ]; then echo "$f"; fi; done | sort -u || true)
  if [ "$linked" != "$included" ]; then
    report "$folder/CMakeLists.txt links {$(echo $linked)} but its files include {$(echo $included)}"
  fi
done

[ "$status" -eq 0 ] && echo "layering ok"
exit "$status"
