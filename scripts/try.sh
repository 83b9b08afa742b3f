#!/usr/bin/env bash
# Builds the door and runs a local call on the sample board, in this terminal.
# The board is laid out afresh in build/sample-board each time (its PCBOARD.SYS
# carries the logon time), from the text files in examples/board/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target quillet make-sample-board
rm -rf build/sample-board
build/make-sample-board build/sample-board
cd build/sample-board
exec ../quillet QUILLET.CFG 'C:\' LOCAL
