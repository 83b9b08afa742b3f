#!/usr/bin/env bash
# A short run of every fuzz target of a build made with -DTARVIK_FUZZ=ON:
# each for a few seconds over a copy of its seeds (fuzz/corpus/<name>/),
# so the committed corpus never grows. One line per target; fails when a
# target finds something (a crash, a sanitizer report, a broken property,
# a leak, a hang).
#
#   scripts/fuzz_short.sh BUILD_DIR [SECONDS]
set -u

if [ $# -lt 1 ] || [ ! -d "$1/fuzz" ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]   (a build configured with -DTARVIK_FUZZ=ON)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-3}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

targets=("$build"/fuzz/*_fuzz)
if [ ! -x "${targets[0]}" ]; then
  echo "no fuzz targets in $build/fuzz (build them first)" >&2
  exit 2
fi

failed=0
passed=0
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  corpus="$work/$name/corpus"
  mkdir -p "$corpus" "$work/$name/artifacts"
  if [ -d "$source_dir/fuzz/corpus/$name" ]; then
    cp -R "$source_dir/fuzz/corpus/$name/." "$corpus/"
  fi
  log="$work/$name/log"
  "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name/artifacts/" "$corpus" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  seeds=$(find "$source_dir/fuzz/corpus/$name" -type f 2>/dev/null | wc -l)
  found=$(find "$work/$name/artifacts" -type f | head -n 1)
  if [ $status -ne 0 ] || [ -n "$found" ]; then
    failed=$((failed + 1))
    # The input and the log are kept beside the build, for a rerun of the
    # target on that one input.
    kept="$build/fuzz/findings/$name"
    mkdir -p "$kept"
    cp "$log" "$kept/log"
    [ -n "$found" ] && cp "$found" "$kept/"
    why=$(grep -m 1 -E 'FUZZ_CHECK failed|runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' "$log")
    echo "FAIL $name: exit $status: ${why:-see the log}; input and log in $kept"
  else
    passed=$((passed + 1))
    echo "ok   $name: ${runs:-?} runs in ${seconds}s from $seeds seeds"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
