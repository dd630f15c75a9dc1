#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in their own build folder and runs
# each for a while on its writer-made seeds. A crash, leak or time-out fails
# the run; the failing input is printed in hex so it can become a regression
# test made by the writers.
#   VOSTREL_FUZZ_BUILD    build folder (default build/fuzz)
#   VOSTREL_FUZZ_SECONDS  seconds per harness (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VOSTREL_FUZZ_BUILD:-$root/build/fuzz}
seconds=${VOSTREL_FUZZ_SECONDS:-30}
jobs=${VOSTREL_JOBS:-$(nproc)}
harnesses=(replay_fuzz save_data_fuzz)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Test -DVOSTREL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$jobs" --target "${harnesses[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for h in "${harnesses[@]}"; do
  work=$(mktemp -d)
  corpus=$work/corpus
  mkdir -p "$corpus"
  cp "$build/tests/fuzz/seeds/$h/"* "$corpus/"
  echo "fuzz: $h for ${seconds}s"
  if "$build/tests/fuzz/$h" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=1 "$corpus" >"$work/log" 2>&1; then
    grep -E "^(stat::number_of_executed_units|Done )" "$work/log" || true
    rm -rf "$work"
  else
    status=1
    echo "fuzz: $h FAILED; log and inputs kept in $work"
    tail -n 60 "$work/log"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
      [ -e "$a" ] || continue
      echo "fuzz: input $(basename "$a") ($(stat -c %s "$a") bytes) in hex:"
      od -An -tx1 -v "$a"
    done
  fi
done
if [ "$status" -eq 0 ]; then echo "fuzz: ${#harnesses[@]} passed, 0 failed"; else echo "fuzz: failed"; fi
exit "$status"
