#!/usr/bin/env bash
# Runs each libFuzzer target for a while, from its seed corpus in fuzz/corpus/.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]   default: 30 seconds each, every target
# Builds the targets in build-asan/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
# A finding leaves its input in build-asan/fuzz-findings/; add it to the target's corpus and
# a test as a regression case once it is mended. New inputs found on the way stay in
# build-asan/fuzz-corpus/, never in the repository's seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(command_line frame_decoder server_connection ldif connection_string audit_record)
build=${QOR_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/install-deps.sh" >/dev/null
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DQOR_SANITIZE=ON -DQOR_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzz}"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/testing/sanitizer.supp:${LSAN_OPTIONS:-}"
failed=0
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$work" "$findings"
  echo "fuzz: $t for $seconds s"
  if ! "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work" "$root/fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1; then
    echo "fuzz: $t found a fault; its input is in $findings" >&2
    tail -40 "$build/fuzz-$t.log" >&2
    failed=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz-$t.log" | sed "s/^/fuzz: $t /"
  fi
done
exit $failed
