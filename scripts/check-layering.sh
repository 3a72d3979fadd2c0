#!/usr/bin/env bash
# The logic above platform/ talks to the host only through platform/: no host
# (POSIX, C signal, C++ file stream or file system) header may be included
# outside platform/, tests and tools; the viewer does without <cstdio> too, and
# platform's own counted host calls (host_io.h) stay inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='#include *<(unistd|fcntl|termios|poll|dirent|signal|csignal|pty|sys/[a-z_]+|fstream|filesystem)(\.h)?>'
hits=$({
  grep -rnE "$pattern" chart door status serial records text viewer
  grep -rnE '#include *<(cstdio|stdio\.h)>' viewer
  grep -rnE '#include *"platform/host_io\.h"' chart door status serial records text viewer
} 2>/dev/null || true)
if [ -n "$hits" ]; then
  echo "host headers included above platform/:"
  echo "$hits"
  exit 1
fi
echo "layering ok"
