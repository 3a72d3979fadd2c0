#!/usr/bin/env bash
# Builds tallyrow, writes the sample BBS into build/sample-bbs and runs node 1 on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
