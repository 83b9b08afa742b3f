#!/usr/bin/env bash
# Builds everything and runs every test: unit and end-to-end tests in build/,
# then the unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Optimised as the default build, but without debug information, which
# would double the processor time of the build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Only the unit-test programs are built here: the end-to-end tests above
# already ran the door itself.
# The library's own checks (bounds of arrays, strings and vectors) stop a
# program at the first index past the end, which the sanitizers do not see
# when no byte there is touched.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-D_GLIBCXX_ASSERTIONS" \
  -DTARVIK_SANITIZE=ON -DTARVIK_BENCH=OFF >/dev/null
unit_programs=()
for dir in tests/*/; do
  layer=$(basename "$dir")
  if [ "$layer" != e2e ] && compgen -G "$dir*_test.cpp" >/dev/null; then
    unit_programs+=("${layer}_tests")
  fi
done
cmake --build build-sanitize -j "$jobs" --target "${unit_programs[@]}"
ctest --test-dir build-sanitize -L unit --output-on-failure -j "$jobs"
