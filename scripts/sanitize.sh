#!/usr/bin/env bash
# Builds the tests with a sanitizer in a build folder of its own and runs them.
#   scripts/sanitize.sh tsan [gtest-filter]   # ThreadSanitizer: the tests of threaded code (list below)
#   scripts/sanitize.sh asan [gtest-filter]   # AddressSanitizer + UBSan: every test executable
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-tsan}"
filter="${2:-*}"
case "$kind" in
  tsan) flags="-fsanitize=thread -g"
        targets=(test_scheduler test_assets test_catalog test_library test_computation test_files test_pipeline test_filters test_metadata test_colour test_lens test_quietrix test_claravix test_cameras test_output test_views test_gui_mainwindow test_gui_browser test_rename test_import)
        # Tests start child processes (sqlite3, roles of the test binary) from a threaded process.
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$(cd "$(dirname "$0")" && pwd)/tsan.supp" ;;
  asan) flags="-fsanitize=address,undefined -fno-omit-frame-pointer -g"; targets=()
        # Tests keep scheduler resources and allocators for the whole process on purpose (workers may
        # still touch them), so leak reports are opt-in: LUMORA_LSAN=1.
        export ASAN_OPTIONS="detect_leaks=${LUMORA_LSAN:-0}" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" ;;
  *) echo "usage: $0 tsan|asan [gtest-filter]" >&2; exit 2 ;;
esac
build="$top/build-$kind"
export CCACHE_BASEDIR="$top"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_BUILD_BENCHMARKS=OFF -DLUMORA_TCMALLOC=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="${flags%% -*}" -DCMAKE_SHARED_LINKER_FLAGS="${flags%% -*}"
fi
cmake --build "$build" ${targets[@]:+--target "${targets[@]}"}
export QT_QPA_PLATFORM=offscreen
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$build/tests" && find . -maxdepth 1 -type f -name 'test_*' -perm -u+x -printf '%f\n' | sort)
fi
# The tests of a program that skipped because an earlier test of the same process set up a
# process-wide service its own way (the OpenCL manager), joined as a gtest filter.
skipped_for_order() {
  python3 - "$1" <<'PY'
import json, sys
try:
    report = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    sys.exit(0)
names = [suite["name"] + "." + test["name"]
         for suite in report.get("testsuites", []) for test in suite.get("testsuite", [])
         if test.get("result") == "SKIPPED" and "earlier in this process" in json.dumps(test)]
print(":".join(names))
PY
}
status=0
for t in "${targets[@]}"; do
  report="$build/tests/$t.report.json"
  rm -f "$report"
  # Death tests abort on purpose; sanitizers only get in their way.
  "$build/tests/$t" --gtest_filter="$filter:-*DeathTest*" --gtest_brief=1 --gtest_output="json:$report" \
    || { echo "FAILED: $t"; status=1; }
  again="$(skipped_for_order "$report")"
  if [ -n "$again" ]; then
    echo "Running again in a process of their own: $again"
    "$build/tests/$t" --gtest_filter="$again" --gtest_brief=1 || { echo "FAILED: $t (second process)"; status=1; }
  fi
done
exit $status
