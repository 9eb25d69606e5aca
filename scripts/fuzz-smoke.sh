#!/usr/bin/env bash
# Builds every fuzz target with the platform's clang and runs each briefly: every seed once, then
# a few seconds of fuzzing from them. CI runs it (.ci/run), so that a target that no longer
# builds, a seed that crashes or a parser that fails at once shows there.
#   scripts/fuzz-smoke.sh                 # all targets, LUMORA_FUZZ_SECONDS (3) each
#   scripts/fuzz-smoke.sh fuzz_jpeg ...   # those targets only
# LUMORA_FUZZ_BUILD_DIR is the build folder (build-fuzz), LUMORA_JOBS the compile jobs and
# LUMORA_FUZZ_JOBS the targets run at once (both the processor count), LUMORA_FUZZ_SEED libFuzzer's
# seed (1). Every target must have seeds in fuzz/seeds/<target>. An input that fails is kept in
# <build>/fuzz/findings/ and the script fails; the last lines of each target's log are printed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMORA_FUZZ_BUILD_DIR:-$top/build-fuzz}"
seconds="${LUMORA_FUZZ_SECONDS:-3}"
export CCACHE_BASEDIR="$top"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
if [ ! -f "$build/build.ninja" ]; then
  # -O1 is what libFuzzer's own documentation builds with: most of -O2's speed, a quicker build.
  # The tests and benchmarks are configured but not built (only the lumora_fuzzers target is).
  # The archiver is binutils' (with g++), not llvm-ar, which CMake would take where LLVM's tools
  # happen to be installed, so that the fuzz build needs no package beyond clang's.
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DLUMORA_BUILD_FUZZERS=ON -DLUMORA_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O1 -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
    -DCMAKE_AR="$(command -v ar)" -DCMAKE_RANLIB="$(command -v ranlib)"
fi
cmake --build "$build" --target lumora_fuzzers -- -j"${LUMORA_JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$top/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
findings="$build/fuzz/findings"
logs="$build/fuzz/logs"
mkdir -p "$findings" "$logs"
missing=0
for t in "${targets[@]}"; do
  if [ -z "$(ls -A "$top/fuzz/seeds/$t" 2>/dev/null)" ]; then
    echo "FAILED: $t has no seeds in fuzz/seeds/$t" >&2
    missing=1
  fi
done
[ $missing = 0 ] || exit 1

# UBSan stops at its first report, as the sanitizer script's runs do; the same suppressions
# (Qt's inline code alone). Leaks are not this run's concern: the targets keep process-wide
# singletons of the program, as the program does.
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$top/scripts/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=0"
export QT_QPA_PLATFORM=offscreen

run_one() {
  local t="$1" corpus
  corpus="$(mktemp -d)"
  # The fresh corpus folder comes first, so that what the run finds goes there and the seeds stay
  # as they are. -timeout and -rss_limit_mb make a hang or a runaway allocation a finding. A fixed
  # seed makes every run try the same inputs in the same order, so a slower machine tries a part
  # of what a faster one tried and CI does not fail on a finding no earlier run could meet.
  if "$build/fuzz/$t" -seed="${LUMORA_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$t-" "$corpus" "$top/fuzz/seeds/$t" > "$logs/$t.log" 2>&1; then
    echo "$t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log") executions"
    rm -rf "$corpus"
  else
    rm -rf "$corpus"
    echo "FAILED: $t (log: $logs/$t.log)"
    tail -n 40 "$logs/$t.log"
    return 1
  fi
}
export -f run_one
export build seconds findings logs top
printf '%s\n' "${targets[@]}" | xargs -P "${LUMORA_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}'
