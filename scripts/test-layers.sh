#!/usr/bin/env bash
# Builds and runs the tests of the named layers and of every layer above them (those that link
# them, directly or not), which is what a change to those layers can break:
#     scripts/test-layers.sh image            # src/image changed
#     scripts/test-layers.sh gui/tools filters
# LUMORA_BUILD_DIR picks the build folder (build/ by default); extra ctest arguments may follow
# "--" (scripts/test-layers.sh catalog -- -R Catalog).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$top/build}"
graph="$build/layers.txt"
layers=()
extra=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; extra=("$@"); break; fi
  layers+=("${1%/}"); shift
done
if [ ${#layers[@]} -eq 0 ]; then
  echo "usage: scripts/test-layers.sh LAYER... [-- CTEST-ARGUMENTS]" >&2
  exit 2
fi
if [ ! -f "$graph" ]; then
  echo "$graph is missing: configure the build first (cmake -S . -B build -G Ninja)" >&2
  exit 2
fi
# The layers above the named ones, by walking the graph upwards until nothing is added.
mapfile -t affected < <(python3 - "$graph" "${layers[@]}" <<'PY'
import sys
below = {}
for line in open(sys.argv[1]):
    words = line.split()
    if words:
        below[words[0]] = set(words[1:])
wanted = set(sys.argv[2:])
unknown = wanted - below.keys()
if unknown:
    sys.exit("not a layer: " + ", ".join(sorted(unknown)))
changed = True
while changed:
    changed = False
    for layer, under in below.items():
        if layer not in wanted and under & wanted:
            wanted.add(layer)
            changed = True
print("\n".join(sorted(wanted)))
PY
)
targets=()
labels=()
for layer in "${affected[@]}"; do
  labels+=("^${layer}\$")
  target="test_${layer//\//_}"
  if ninja -C "$build" -t query "$target" >/dev/null 2>&1; then targets+=("$target"); fi
done
echo "layers: ${affected[*]}"
cmake --build "$build" --target "${targets[@]}"
regex="$(IFS='|'; echo "${labels[*]}")"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest -L "$regex" -j"$(nproc)" --output-on-failure "${extra[@]}"
