#!/usr/bin/env bash
# Builds everything and runs all tests (unit, subprocess and terminal tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
cmake --workflow --preset default
