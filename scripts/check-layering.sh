#!/usr/bin/env bash
# The house has floors, and an include points only to its own folder or to a
# floor below it:
#
#   tallyrow/ viewer/ inspect/        the programs
#   chart/                            the weekly chart
#   door/                             start-up, set-up, door files, shutdown
#   status/  serial/                  status bar; port drivers (side by side)
#   text/                             the kit's text helpers
#   records/                          file layouts as field tables
#   machine/                          the emulated PC
#   platform/                         the Linux host
#
# tests/, tools/, bench/ and fuzz/ sit on top and may include any floor.
# Only platform/ talks to the host: no POSIX, signal or host file header
# (<cstdio> file I/O, <fstream>, <filesystem>) is included above it, and
# platform's own counted host calls (platform/host_io.h) stay inside it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A floor=(
  [platform]=0 [machine]=1 [records]=2 [text]=3 [status]=4 [serial]=4
  [door]=5 [chart]=6 [tallyrow]=7 [viewer]=7 [inspect]=7
)
product_folders=(platform machine records text status serial door chart tallyrow viewer inspect)
status=0

# Folder edges: every quoted include names its folder first.
for folder in "${product_folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include *"([^/"]+)\/.*/\1/' <<<"$hit")
    if [ "$folder" != platform ] && grep -qE '#include *"platform/host_io\.h"' <<<"$hit"; then
      echo "$file includes platform/host_io.h, which is platform's own"
      status=1
    fi
    [ "$target" = "$folder" ] && continue
    if [ -z "${floor[$target]+x}" ]; then
      echo "$file includes from $target/, which is not a floor of the house"
      status=1
    elif [ "${floor[$target]}" -ge "${floor[$folder]}" ]; then
      echo "$file: $folder/ (floor ${floor[$folder]}) includes $target/ (floor ${floor[$target]}), not below it"
      status=1
    fi
  done < <(grep -rnE '^#include *"[^/"]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done

# Host headers and host file I/O above platform/.
host_headers='#include *<(unistd|fcntl|termios|poll|dirent|signal|csignal|pty|stdio|cstdio|fstream|filesystem|iostream|sys/[a-z_]+)(\.h)?>'
host_calls='std::(fopen|fdopen|freopen|fread|fwrite|fputs|fputc|fprintf|printf|puts|fflush|fclose|FILE|remove|rename|tmpfile)\b|(^|[^/[:alnum:]_])std(out|err|in)\b'
for folder in "${product_folders[@]}"; do
  [ "$folder" = platform ] && continue
  [ -d "$folder" ] || continue
  hits=$(grep -rnE "$host_headers" "$folder" --include='*.h' --include='*.cpp' || true)
  calls=$(grep -rnE "$host_calls" "$folder" --include='*.h' --include='*.cpp' | grep -vE '^\S+:[0-9]+: *//' || true)
  if [ -n "$hits$calls" ]; then
    echo "host headers or host file calls above platform/ (in $folder/):"
    [ -n "$hits" ] && echo "$hits"
    [ -n "$calls" ] && echo "$calls"
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "layering ok"
exit "$status"
