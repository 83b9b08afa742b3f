#!/usr/bin/env bash
# The layer check over small trees of its own: a tree whose includes all run
# downwards passes; each upward include planted in it fails the check, named
# by file and line.
#
#   tests/layers/check_layers_test.sh CHECK_SCRIPT
set -uo pipefail

check=${1:?the path of check_layers.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A tree in which every layer includes its own headers and those below it,
# and the test code includes anything.
lay_out_clean_tree() {
  local tree=$1
  rm -rf "$tree"
  mkdir -p "$tree"/{platform/doubles,support,serial,term,host,macros,sysop,door,tests/host,bench,fuzz}
  printf '#pragma once\n#include <cstdint>\n#include "platform/files.h"\n' >"$tree/platform/services.h"
  printf '#include "platform/services.h"\n' >"$tree/platform/doubles/fakes.h"
  printf '#include "support/strings.h"\n#include "platform/services.h"\n' >"$tree/support/strings.cpp"
  printf '#include "com_driver.h"\n#include "support/run_state.h"\n' >"$tree/serial/com.cpp"
  printf '#include "serial/com.h"\n' >"$tree/term/output.cpp"
  printf '#include "term/output.h"\n#include "serial/com.h"\n' >"$tree/host/startup.cpp"
  printf '#include "host/errors.h"\n' >"$tree/macros/macros.cpp"
  printf '  #  include "macros/macros.h"\n' >"$tree/sysop/status.cpp"
  printf '#include "sysop/status.h"\n#include "platform/services.h"\n' >"$tree/door/main.cpp"
  printf '#include "door/door.h"\n#include "platform/doubles/fakes.h"\n' >"$tree/tests/host/a_test.cpp"
  printf '#include "sysop/status.h"\n' >"$tree/bench/a_bench.cpp"
  printf '#include "macros/macros.h"\n' >"$tree/fuzz/a_fuzz.cpp"
}

tree="$work/tree"
lay_out_clean_tree "$tree"
if ! out=$(bash "$check" "$tree" 2>&1); then
  fail "a tree with downward includes only is refused: $out"
fi

# Each case: the file to plant in, the include, and what the message must name.
cases=(
  'serial/com.cpp|#include "term/output.h"|the serial layer includes "term/output.h", a header of the term layer above it'
  'platform/services.h|#include "support/strings.h"|the platform layer includes "support/strings.h"'
  'support/strings.cpp|#include <host/errors.h>|the support layer includes "host/errors.h"'
  'host/startup.cpp|#include "macros/macros.h"|a header of the macros layer above it'
  'macros/macros.cpp|#include "sysop/status.h"|a header of the sysop layer above it'
  'sysop/status.cpp|   #include "door/door.h"|a header of the door layer above it'
  'term/output.cpp|#include "platform/doubles/fakes.h"|a header of the test doubles'
  'door/main.cpp|#include "tests/testhost/testhost.h"|the test code in tests/'
  'platform/doubles/fakes.h|#include "support/strings.h"|the test doubles includes "support/strings.h"'
  'host/startup.cpp|#include "../term/output.h"|by a relative path'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file include wanted <<<"$entry"
  lay_out_clean_tree "$tree"
  # Planted after the file's own lines, so its line number is known.
  line=$(($(wc -l <"$tree/$file") + 1))
  printf '%s\n' "$include" >>"$tree/$file"
  out=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [ $rc -ne 1 ]; then
    fail "$file with '$include': exit $rc, not 1 ($out)"
    continue
  fi
  case "$out" in
    *"$file:$line: "*) ;;
    *) fail "$file with '$include': the message does not name $file:$line: $out" ;;
  esac
  case "$out" in
    *"$wanted"*) ;;
    *) fail "$file with '$include': the message does not say '$wanted': $out" ;;
  esac
done

# Two upward includes: both named, and counted.
lay_out_clean_tree "$tree"
printf '#include "door/door.h"\n' >>"$tree/support/strings.cpp"
printf '#include "sysop/chat.h"\n' >>"$tree/term/output.cpp"
out=$(bash "$check" "$tree" 2>&1)
case "$out" in
  *"support/strings.cpp:3: "*"term/output.cpp:2: "*"2 upward includes"*) ;;
  *) fail "two upward includes are not both named and counted: $out" ;;
esac

# No tree at all is an error of its own, not a pass.
bash "$check" "$work/missing" >/dev/null 2>&1
rc=$?
[ $rc -eq 2 ] || fail "a missing tree gives exit $rc, not 2"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the layer check passes a downward tree and names every planted upward include"
