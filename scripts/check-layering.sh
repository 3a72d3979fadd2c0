#!/usr/bin/env bash
# The logic above platform/ talks to the host only through platform/: no host
# (POSIX or C signal) header may be included outside platform/, tests and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='#include *<(unistd|fcntl|termios|poll|dirent|signal|csignal|pty|sys/[a-z_]+)(\.h)?>'
hits=$(grep -rnE "$pattern" chart door status serial records text inspect 2>/dev/null || true)
if [ -n "$hits" ]; then
  echo "host headers included above platform/:"
  echo "$hits"
  exit 1
fi
echo "layering ok"
