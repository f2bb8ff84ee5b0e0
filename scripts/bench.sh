#!/usr/bin/env bash
# Builds the project and runs one benchmark against a PostgreSQL server started for the run.
#   scripts/bench.sh [bulk] [--rows N] [--repeat K] [--backend sqlite|postgresql|all]
#   scripts/bench.sh calendar [--calendars N] [--days D] [--backend sqlite|postgresql|all]
#   scripts/bench.sh copy [--rows N] [--changes C] [--repeat K] [--backend sqlite|postgresql|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=bulk_insert_bench
case "${1:-}" in
  bulk) shift ;;
  calendar) bench=calendar_bench; shift ;;
  copy) bench=copy_bench; shift ;;
esac
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build"
env_dir="$root/build/benchenv"
"$root/testing/test_env.sh" setup "$env_dir"
trap '"$root/testing/test_env.sh" teardown "$env_dir"' EXIT
QOR_TEST_ENV="$env_dir" "$root/build/bench/$bench" "$@"
