#!/usr/bin/env bash
# Builds the door and runs a local call on the sample board, in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target quillet
exec build/quillet "$@"
