#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: a plain g++ build, then one clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer that runs the same tests and the fuzz
# targets over their seeds. Both builds treat warnings as errors. The tests that start the
# program on an X server of their own (label own-x-server) run in the plain build only.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh || exit 1
jobs=$(nproc)
status=0
summary=()

# The cases CTest's log names in GoogleTest's closing lists of this kind (SKIPPED or FAILED), each
# as "FILE: Suite.Case" after the test file that ran it; a case a file started and never ended (a
# crash, a timeout) is named too with FAILED.
log_cases() { # LOG KIND
  awk -v kind="$2" '
    /^[0-9]+\/[0-9]+ Testing: / { file = $3; running = ""; next }
    /^\[ RUN      \] / { running = $4; next }
    /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { if ($4 == running) running = "" }
    $0 ~ "^\\[ +" kind " +\\] [0-9]+ tests?, listed below:$" { left = $4; next }
    left > 0 && $0 ~ "^\\[ +" kind " +\\] " { name = $4; sub(/,$/, "", name); print file ": " name; left--; next }
    { left = 0 }
    /^<end of output>$/ { if (kind == "FAILED" && running != "") print file ": " running " (did not end)"; running = "" }
  ' "$1" | sort -u
}

run_ctest() { # DIR LABEL [ctest options...] [-- env...]
  local dir=$1 label=$2; shift 2
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  local log; log=$(mktemp)
  # Twice as many tests as processors: most of a test's time is spent waiting on its servers,
  # X and the event loop, not computing. Each test runs once.
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$((jobs * 2))" "${options[@]}") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line; line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -1)
  local total failed
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line"); failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  # A file that skipped a case and failed none is counted "not run" (the test main's own exit
  # code); one that failed a case is failed, whatever it skipped. Each case is named here.
  local skipped failedcases
  skipped=$(log_cases "$dir/Testing/Temporary/LastTest.log" SKIPPED)
  failedcases=$(log_cases "$dir/Testing/Temporary/LastTest.log" FAILED)
  local notrun; notrun=$(grep -cE '\(Skipped\)$' "$log")
  # Failed tests run once more only to tell a steady failure from a flaky one; the run stays red.
  local flaky=""
  if [ "$rc" -ne 0 ] && [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
    local first; first=$(sed -E 's/^[0-9]+://' "$dir/Testing/Temporary/LastTestsFailed.log" | sort)
    (cd "$dir" && env "$@" ctest --rerun-failed --output-on-failure -j "$((jobs * 2))" "${options[@]}") >"$log.again" 2>&1
    local again=""
    [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ] &&
      again=$(sed -E 's/^[0-9]+://' "$dir/Testing/Temporary/LastTestsFailed.log" | sort)
    grep -q 'tests passed, 0 tests failed' "$log.again" && again=""
    flaky=$(comm -23 <(printf '%s\n' "$first") <(printf '%s\n' "$again") | sed '/^$/d')
    rm -f "$log.again"
  fi
  summary+=("$label: $((total - failed - notrun)) passed, $failed failed, $notrun not run")
  local t
  for t in $flaky; do summary+=("$label: FLAKY (failed, then passed when run again): $t"); done
  while IFS= read -r t; do [ -n "$t" ] && summary+=("$label: failed: $t"); done <<<"$failedcases"
  while IFS= read -r t; do [ -n "$t" ] && summary+=("$label: not run (skipped): $t"); done <<<"$skipped"
  passed_all=$((passed_all + total - failed - notrun)); failed_all=$((failed_all + failed))
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}
passed_all=0; failed_all=0

# Built once from nothing: each folder in one unit costs a quarter less than in batches of eight.
bash scripts/build.sh build-test -DKORVANE_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKORVANE_UNITY_BATCH=0 || exit 1
run_ctest build-test plain

bash scripts/build.sh build-asan -DKORVANE_FUZZ=ON -DKORVANE_BENCH=OFF -DKORVANE_UNITY_BATCH=0 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON || exit 1
run_ctest build-asan sanitizers -LE own-x-server -- ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1

fuzzlog=$(mktemp)
bash scripts/fuzz-smoke.sh build-asan | tee "$fuzzlog"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fl=$(grep -E '^fuzz: ' "$fuzzlog" | tail -1)
fp=$(sed -E 's/fuzz: ([0-9]+) passed.*/\1/' <<<"$fl"); ff=$(sed -E 's/.*passed, ([0-9]+) failed.*/\1/' <<<"$fl")
summary+=("$fl")
passed_all=$((passed_all + fp)); failed_all=$((failed_all + ff))
rm -f "$fuzzlog"

printf '%s\n' "${summary[@]}"
echo "all: $passed_all passed, $failed_all failed"
exit $status
