#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test (unit, database tests on SQLite
# and on a PostgreSQL server that the run starts itself, offscreen window tests).
#   scripts/test.sh [CTEST ARGS]             the normal build in build/
#   scripts/test.sh --sanitize [CTEST ARGS]  the same tests built with AddressSanitizer and
#                                            UndefinedBehaviorSanitizer (clang) in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
"$root/scripts/install-deps.sh"
if [ -z "$sanitize" ]; then
  build=${QOR_BUILD_DIR:-$root/build}
  cmake -S "$root" -B "$build" -G Ninja
  cmake --build "$build"
  cd "$build"
  ctest --output-on-failure -j "$(nproc)" "$@"
  exit 0
fi

build=${QOR_ASAN_BUILD_DIR:-$root/build-asan}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DQOR_SANITIZE=ON -DQOR_FUZZ=ON
cmake --build "$build"
cd "$build"
# Any report fails the test that made it. Leaks of the ODBC drivers and the toolkit's libraries
# (held until the process ends) are not ours: testing/sanitizer.supp names them.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/testing/sanitizer.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
ctest --output-on-failure -j "$(nproc)" "$@"
