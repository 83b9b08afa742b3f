#!/usr/bin/env bash
# Fails when product code includes upwards. The layers, bottom first:
#
#   platform  support  serial  term  host  macros  sysop  door
#
# A file of one layer may include headers of its own layer and of the layers
# below it; a call upwards goes through the lower layer's hook table, never
# through an include. The test code (tests/, bench/, fuzz/) may include
# anything, and no product code includes it. The test doubles
# (platform/doubles/) are for tests alone: they include the platform layer
# only, and nothing of the product includes them.
#
#   scripts/check_layers.sh [ROOT]    (ROOT: the source tree, by default this one)
#
# Prints one line for each upward include, "FILE:LINE: ...", and exits 1 when
# there is any.
set -euo pipefail

root=${1:-"$(dirname "$0")/.."}
if [ ! -d "$root" ]; then
  echo "check_layers: no source tree at $root" >&2
  exit 2
fi
cd "$root"

layers="platform support serial term host macros sysop door"

files=()
for layer in $layers; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    files+=("$file")
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)
done

if [ ${#files[@]} -eq 0 ]; then
  echo "check_layers: no layer folder under $root" >&2
  exit 2
fi

awk -v layers="$layers" '
  BEGIN {
    n = split(layers, names, " ")
    for (i = 1; i <= n; ++i) rank[names[i]] = i
    # Test code and the test doubles: above every layer.
    top = n + 1
    rank["tests"] = top; rank["bench"] = top; rank["fuzz"] = top
    found = 0
  }
  FNR == 1 {
    split(FILENAME, parts, "/")
    own = parts[1]
    own_doubles = (parts[1] == "platform" && parts[2] == "doubles")
    own_rank = rank[own]
    own_name = own_doubles ? "the test doubles" : "the " own " layer"
  }
  /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", line)
    header = line
    sub(/[">].*$/, "", header)
    if (index(header, "/") == 0) next
    split(header, hp, "/")
    target = hp[1]
    # A relative path would hide which layer the header belongs to.
    if (target == ".." || target == ".") {
      found++
      printf "%s:%d: includes \"%s\" by a relative path; name the header from the root\n", FILENAME, FNR, header
      next
    }
    if (!(target in rank)) next
    target_doubles = (target == "platform" && hp[2] == "doubles")
    target_rank = target_doubles ? top : rank[target]
    if (target_doubles && own_doubles) next
    if (target_rank > own_rank) {
      found++
      what = (target_rank == top) ? (target == "platform" ? "the test doubles" : "the test code in " target "/") \
                                  : "the " target " layer above it"
      printf "%s:%d: %s includes \"%s\", a header of %s\n", FILENAME, FNR, own_name, header, what
    }
  }
  END {
    if (found) {
      printf "%d upward include%s\n", found, found == 1 ? "" : "s"
      exit 1
    }
  }
' "${files[@]}"
