#!/usr/bin/env bash
# Builds the tests with a sanitizer in a build folder of its own and runs them.
#   scripts/sanitize.sh tsan [gtest-filter]   # ThreadSanitizer
#   scripts/sanitize.sh asan [gtest-filter]   # AddressSanitizer + UBSan
# Every test executable is built and run whole, each in one process (as a user's run of it would
# be), unless LUMORA_SANITIZE_TESTS names some ("test_pipeline test_filters"). LUMORA_JOBS limits
# the parallel compile jobs; LUMORA_SANITIZE_BUILD=0 runs what an earlier build of the folder made
# (so the next program can build while one runs). LUMORA_SANITIZE_DIR names the build folder
# (build-asan or build-tsan in the checkout unless told: a worktree of its own, or a disk with
# room, may be wanted). CI does not run it: a whole ThreadSanitizer run takes longer than
# CI's budget.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-tsan}"
filter="${2:-*}"
case "$kind" in
  tsan) flags="-fsanitize=thread -g"
        # Tests start child processes (sqlite3, roles of the test binary) from a threaded process.
        # Qt is not instrumented and hands painting and image work to its own thread pool: its
        # memset, memmove and allocations there are not reported (our code's accesses still are).
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ignore_noninstrumented_modules=1 suppressions=$(cd "$(dirname "$0")" && pwd)/tsan.supp" ;;
  asan) flags="-fsanitize=address,undefined -fno-omit-frame-pointer -g"
        # Tests keep scheduler resources and allocators for the whole process on purpose (workers may
        # still touch them), so leak reports are opt-in: LUMORA_LSAN=1.
        export ASAN_OPTIONS="detect_leaks=${LUMORA_LSAN:-0}" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$(cd "$(dirname "$0")" && pwd)/ubsan.supp" ;;
  *) echo "usage: $0 tsan|asan [gtest-filter]" >&2; exit 2 ;;
esac
read -r -a targets <<< "${LUMORA_SANITIZE_TESTS:-}"
build="$(mkdir -p "${LUMORA_SANITIZE_DIR:-$top/build-$kind}" && cd "${LUMORA_SANITIZE_DIR:-$top/build-$kind}" && pwd)"
export CCACHE_BASEDIR="$top"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_BUILD_BENCHMARKS=OFF -DLUMORA_TCMALLOC=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="${flags%% -*}" -DCMAKE_SHARED_LINKER_FLAGS="${flags%% -*}"
fi
if [ "${LUMORA_SANITIZE_BUILD:-1}" != 0 ]; then
  cmake --build "$build" ${LUMORA_JOBS:+-j "$LUMORA_JOBS"} ${targets[@]:+--target "${targets[@]}"}
fi
export QT_QPA_PLATFORM=offscreen
# Tests keep their artefacts (renders, screenshots) in the folder they run in.
cd "$build/tests"
if [ ${#targets[@]} -eq 0 ]; then
  # The test executables the build makes now (a folder used before may hold ones no longer built).
  mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's|^tests/\(test_[a-z_]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort)
fi
# The tests of a program that skipped because an earlier test of the same process set up a
# process-wide service its own way (the OpenCL manager), joined as a gtest filter.
skipped_for_order() {
  # GoogleTest's XML report carries a skipped test's message (its JSON report does not).
  python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
try:
    report = ET.parse(sys.argv[1])
except (OSError, ET.ParseError):
    sys.exit(0)
names = [case.get("classname") + "." + case.get("name")
         for case in report.iter("testcase")
         for skipped in case.findall("skipped")
         if "earlier in this process" in (skipped.get("message", "") + (skipped.text or ""))]
print(":".join(names))
PY
}
status=0
for t in "${targets[@]}"; do
  report="$build/tests/$t.report.xml"
  rm -f "$report"
  # Death tests abort on purpose; sanitizers only get in their way.
  if ! timeout "${LUMORA_TEST_TIMEOUT:-3600}" "$build/tests/$t" --gtest_filter="$filter:-*DeathTest*" --gtest_brief=1 --gtest_output="xml:$report"; then
    if [ "$kind" = tsan ]; then
      # Once a test program has started a child process (QProcess: sqlite3, python3, a role of
      # the test binary), ThreadSanitizer reports accesses that hold the same lock on both sides
      # as races, so a whole run stops at the first test after such a start. Each test then runs
      # in a process of its own, and only those that fail alone count.
      echo "ThreadSanitizer stopped $t; running its tests one process each"
      alone=0
      while read -r name; do
        timeout "${LUMORA_TEST_TIMEOUT:-3600}" "$build/tests/$t" --gtest_filter="$name" --gtest_brief=1 > "$build/tests/$t.alone.log" 2>&1 \
          || { log="$t.${name//\//_}.log"; cp "$build/tests/$t.alone.log" "$build/tests/$log"
               echo "FAILED: $t $name (alone; see tests/$log)"; alone=1; }
      done < <("$build/tests/$t" --gtest_filter="$filter:-*DeathTest*" --gtest_list_tests 2>/dev/null \
                 | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
      [ $alone = 0 ] && echo "$t: every test is clean in a process of its own" || status=1
    else
      echo "FAILED: $t"; status=1
    fi
  fi
  again="$(skipped_for_order "$report")"
  if [ -n "$again" ]; then
    echo "Running again in a process of their own: $again"
    timeout "${LUMORA_TEST_TIMEOUT:-3600}" "$build/tests/$t" --gtest_filter="$again" --gtest_brief=1 || { echo "FAILED: $t (second process)"; status=1; }
  fi
done
exit $status
