#!/usr/bin/env bash
# Builds everything and runs every test: unit and end-to-end tests in build/,
# the Release build with its unit tests in build-release/, then the unit
# tests again with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/, and a short run of every fuzz target in build-fuzz/
# (clang). Any warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Every build here treats a warning as an error: the build types differ in
# what the optimiser inlines, and with it in what g++ warns about.
# Optimised as the default build, but without debug information, which
# would double the processor time of the build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DTARVIK_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Release build packagers make (-O3 inlines the most): built whole, the
# tests and benchmarks too, for its warnings; its unit tests run as well.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs"
ctest --test-dir build-release -L unit --output-on-failure -j "$jobs"

# Only the unit-test programs are built here: the end-to-end tests above
# already ran the door itself.
# The library's own checks (bounds of arrays, strings and vectors) stop a
# program at the first index past the end, which the sanitizers do not see
# when no byte there is touched.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-D_GLIBCXX_ASSERTIONS" \
  -DTARVIK_SANITIZE=ON -DTARVIK_BENCH=OFF -DTARVIK_WERROR=ON >/dev/null
unit_programs=()
for dir in tests/*/; do
  layer=$(basename "$dir")
  if [ "$layer" != e2e ] && compgen -G "$dir*_test.cpp" >/dev/null; then
    unit_programs+=("${layer}_tests")
  fi
done
cmake --build build-sanitize -j "$jobs" --target "${unit_programs[@]}"
ctest --test-dir build-sanitize -L unit --output-on-failure -j "$jobs"

# Every parser of outside input under libFuzzer (clang, with the sanitizers)
# for a few seconds each, over a copy of its seeds: what the fuzz targets'
# properties catch is caught here too. Only the targets are built.
fuzz_targets=()
for source in fuzz/*_fuzz.cpp; do fuzz_targets+=("$(basename "$source" .cpp)"); done
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_FUZZ=ON -DTARVIK_BENCH=OFF -DTARVIK_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]}"
bash scripts/fuzz_short.sh build-fuzz 3
