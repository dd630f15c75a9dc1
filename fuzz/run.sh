#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in their own folder and runs each
# for a short time. A crash, a leak or a time-out fails the run; the input
# that caused it is printed in hex so it can become a writer-made test.
#   fuzz/run.sh [seconds per harness, default 30]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTREL_FUZZ_BUILD:-$root/build/fuzz}
seconds=${1:-${VOSTREL_FUZZ_SECONDS:-30}}
jobs=${VOSTREL_JOBS:-$(nproc)}
harnesses=(http_reply replay save_data text_sprite ani mod2 colf bsp txl)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTREL_FUZZ=ON -DVOSTREL_TESTS=OFF >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("${h}_fuzz" "${h}_corpus"); done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for h in "${harnesses[@]}"; do
  work=$(mktemp -d)
  corpus=$work/corpus
  mkdir -p "$corpus"
  cp "$build/fuzz/corpus/$h/"* "$corpus/" 2>/dev/null || true
  echo "fuzz: $h for ${seconds}s"
  if ! (cd "$work" && "$build/fuzz/${h}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
          -artifact_prefix="$work/" "$corpus" >"$work/log" 2>&1); then
    status=1
    tail -n 60 "$work/log"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$a" ] || continue
      echo "fuzz: $h failing input $(basename "$a") (hex):"
      od -An -tx1 -v "$a"
    done
    echo "fuzz: $h kept in $work"
  else
    tail -n 2 "$work/log"
    rm -rf "$work"
  fi
done
exit $status
