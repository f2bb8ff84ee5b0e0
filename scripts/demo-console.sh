#!/usr/bin/env bash
# Runs the console QORServer against the demo's local database and ERP, which scripts/demo.sh
# makes under build/demo: with its window, or with --headless without one. The demo's login
# (DSN qor_local, database qor, connection erp1, organization acme, log directory
# build/demo/logs) is in build/demo/config.ini, so the window opens filled in and the headless
# console logs in by itself. Arguments go to QORServer (--headless, --stop-timeout SECONDS).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QOR_BUILD_DIR:-$root/build}
demo=${QOR_DEMO_DIR:-$build/demo}
if [ ! -f "$demo/config.ini" ] || [ ! -f "$demo/data/qor.db" ]; then
  echo "demo-console.sh: no demo in $demo; run scripts/demo.sh first" >&2
  exit 1
fi
export ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/user_odbc.ini"
export QOR_DIRECTORY="$demo/directory.ldif"
# The build keeps each program in a folder of its own; an installed console finds its worker
# beside it.
export QOR_WORKER="$build/worker/QORDbSync"
cd "$demo"
exec "$build/console/QORServer" "$@"
