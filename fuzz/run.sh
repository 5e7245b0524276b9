#!/bin/sh
# Builds the libFuzzer targets with clang in their own build directory and runs each for a
# bounded time, all at once, starting from the seeds in fuzz/corpus/<target>. Fails on any
# finding (a broken property, a sanitizer report, a crash, a hang or a leak); the inputs that
# caused one are kept in <build>/fuzz-findings/<target>/ to be replayed with
#   <build>/fuzz/fuzz_<target> <file>
# Usage: fuzz/run.sh [seconds per target, default 20]; FUZZ_BUILD_DIR overrides build-fuzz.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets="field_reader number project_line replace"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DPROJDUP_FUZZ=ON -DPROJDUP_WERROR=ON \
  -DPROJDUP_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j8

work=$(mktemp -d "${TMPDIR:-/tmp}/projdup-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
for target in $targets; do
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  # New inputs go to the scratch corpus; the seeds in the repository are only read.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$target/findings/" \
    "$work/$target/corpus" "$root/fuzz/corpus/$target" >"$work/$target.log" 2>&1 &
  echo $! >"$work/$target.pid"
done

passed=0
failed=0
for target in $targets; do
  if wait "$(cat "$work/$target.pid")"; then status=0; else status=$?; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "$work/$target/findings")" ]; then
    passed=$((passed + 1))
    echo "fuzz_$target: clean after ${runs:-?} runs in ${seconds} s"
  else
    failed=$((failed + 1))
    echo "fuzz_$target: FAILED (exit $status) after ${runs:-?} runs"
    tail -n 40 "$work/$target.log"
    mkdir -p "$build/fuzz-findings/$target"
    cp "$work/$target/findings/"* "$build/fuzz-findings/$target/" 2>/dev/null || true
    echo "the input is kept in $build/fuzz-findings/$target/"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
