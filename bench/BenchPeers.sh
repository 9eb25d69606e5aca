# Shared by the yardsticks that run the program beside darktable-cli and rawtherapee-cli
# (bench/develop.sh, bench/batch.sh); sourced, after `top` is set to the project folder.
#
# Sets `build` (LUMORA_BUILD_DIR or the project's build folder), `images` (the shared test
# images: LUMORA_TEST_IMAGES, else beside the project or beside the folder of its work trees) and
# `bench_out`, where the generated inputs and the kept outputs go (BENCH_OUT, else the build tree's
# bench folder), so that a run against a build it may not write needs no change here.
# BENCH_JOBS bounds the processors the build takes (all by default: on a shared machine give
# fewer); BENCH_INSTALL=0 installs nothing and names what is missing instead.
build="${LUMORA_BUILD_DIR:-$top/build}"
images="${LUMORA_TEST_IMAGES:-}"
if [ -z "$images" ]; then
  images="$top/../shared/testimages"
  [ -d "$images" ] || images="$top/../../shared/testimages"
fi
bench_out="${BENCH_OUT:-$build/bench}"
mkdir -p "$bench_out"

# Installs the peers and GNU time through the same installer as the project's own packages (they
# are only needed here, so scripts/deps.sh does not list them), then configures the build when
# needed and builds the yardstick's target. $1 the target; BENCH_EXTRA_PACKAGES names further
# peers a yardstick runs. A build folder that cannot be written is used as it is, its target
# already built.
bench_prepare() {
  source "$top/scripts/deps.sh"
  LUMORA_PACKAGES=(darktable rawtherapee time "${BENCH_EXTRA_PACKAGES[@]}")
  if [ "${BENCH_INSTALL:-1}" = 0 ]; then
    local p missing=()
    for p in "${LUMORA_PACKAGES[@]}"; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
      echo "bench: not installed (BENCH_INSTALL=0): ${missing[*]}" >&2
      exit 1
    fi
  else
    lumora_install_deps
  fi
  if [ -d "$build" ] && [ ! -w "$build" ]; then
    [ -n "$(find "$build" -name "$1" -type f -perm -u+x -print -quit)" ] && return 0
    echo "bench: $build cannot be written and holds no $1" >&2
    exit 1
  fi
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  fi
  CCACHE_BASEDIR="$top" cmake --build "$build" --target "$1" -- -j"${BENCH_JOBS:-$(nproc)}" >/dev/null
}

# The 24-MP lossless-JPEG DNG (6000 x 4000, 14 bits, 256-pixel tiles) of the raw fixture script,
# kept in the bench's output folder; written once. Prints its path.
bench_lossless_dng() {
  local dng="$bench_out/lossless24.dng"
  if [ ! -f "$dng" ]; then
    echo "Writing the 24-MP lossless DNG $dng ..." >&2
    /usr/bin/python3 "$top/tests/fixtures/ljpeg_encoder.py" dng "$dng.part" width=6000 height=4000 bits=14 \
      layout=tiles tile=256 tile_components=2 >&2
    mv "$dng.part" "$dng"
    rm -f "$dng.part.u16"
  fi
  echo "$dng"
}

# GNU time's report as "wall cpu rss_kb" (CPU = user + system). $1 the report.
bench_time_figures() {
  awk -F': ' '
    /Elapsed \(wall clock\) time/ { n = split($2, p, ":"); wall = 0; for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
    /User time \(seconds\)/ { cpu += $2 }
    /System time \(seconds\)/ { cpu += $2 }
    /Maximum resident set size/ { rss = $2 }
    END { printf "%.3f %.3f %d\n", wall, cpu, rss }' "$1"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# lumora's figure over the better peer's ("-" when one failed). $1 lumora's, $2 darktable's, $3
# rawtherapee's.
bench_ratio() {
  awk -v l="$1" -v d="$2" -v r="$3" 'BEGIN {
    best = (d == "failed") ? r : (r == "failed" || d + 0 < r + 0) ? d : r
    if (l == "failed" || best == "failed" || best + 0 == 0) print "-"; else printf "%.2f", l / best }'
}
