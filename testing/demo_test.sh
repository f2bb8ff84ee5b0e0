#!/usr/bin/env bash
# Runs the README's main command with the build at hand and checks that every table was
# copied in full and by changes.
set -euo pipefail
build=${1:?usage: demo_test.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(QOR_BUILD_DIR="$build" QOR_DEMO_SKIP_BUILD=1 QOR_DEMO_DIR="$build/demo_test" \
      "$root/scripts/demo.sh" 2>&1) || { echo "$out"; echo "demo.sh failed"; exit 1; }
echo "$out"
if grep -q "ended with status" <<<"$out"; then echo "a worker failed"; exit 1; fi
for table in tsmdm030 tsmdm100 tsmdm105 tsmdm130 tsmdm135 tsmdm140 tsclm020 tsclm024 \
             tscfg220 tscfg200 tssoc200 tssoc210 tssoc205 tsspc200 tccom130 tcccp030 tcccp001; do
  grep -Eq "^== $table: [1-9][0-9]* rows" <<<"$out" || { echo "no summary of $table"; exit 1; }
  for copy in "full copy" "changed data"; do
    grep -Eq "^ +$copy: +\"Table : $table - [0-9]+ records Inserted\"" <<<"$out" \
      || { echo "no $copy counts of $table"; exit 1; }
  done
done
for derived in tscalender tscalenderavail; do
  grep -Eq "^== $derived: [1-9][0-9]* rows" <<<"$out" || { echo "$derived is empty"; exit 1; }
  grep -Eq "^ +rebuilt: +\"Table : $derived - [1-9][0-9]* records Inserted\"" <<<"$out" \
    || { echo "no rebuild of $derived in the calendar log"; exit 1; }
done

# The console on the demo without a window, as the README runs it: its timer copies the table
# that is due, and SIGTERM ends it with the message box in its history file.
demo="$build/demo_test"
sqlite3 "$demo/data/qor.db" "UPDATE tstables SET freq = 1 WHERE tablename = 'tsmdm030'"
QOR_RUNTIME_DIR="$demo/run" QOR_BUILD_DIR="$build" QOR_DEMO_DIR="$demo" QOR_TIMER_TICK_MS=300 \
  "$root/scripts/demo-console.sh" --headless >"$demo/console.out" 2>"$demo/console.err" &
console=$!
for _ in $(seq 900); do  # three minutes at most
  grep -q "Table tsmdm030: - " "$demo/console.out" && break
  kill -0 "$console" 2>/dev/null || break
  sleep 0.2
done
kill -TERM "$console" 2>/dev/null || true
status=0
wait "$console" || status=$?
cat "$demo/console.out" "$demo/console.err"
[ "$status" -eq 0 ] || { echo "the headless console ended with status $status"; exit 1; }
for entry in "Timer Started" " Data copy of Table tsmdm030 started" "Table tsmdm030: - " \
             "Timer Stopped"; do
  grep -qF "$entry" "$demo/logs/MessageBoxLog.txt" \
    || { echo "\"$entry\" is not in the message box's history"; exit 1; }
done

# QORServer --status on the demo: the seventeen tables in columns, the same as JSON for a
# script (read with jq), and an exit status that follows the last runs.
status_of() {
  (cd "$demo" && ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/user_odbc.ini" \
     QOR_RUNTIME_DIR="$demo/run" "$build/console/QORServer" --status "$@")
}
columns=$(status_of) || { echo "$columns"; echo "--status failed on a demo that copied"; exit 1; }
echo "$columns"
[ "$(grep -c '' <<<"$columns")" -eq 18 ] || { echo "--status: not a heading and 17 tables"; exit 1; }
head -1 <<<"$columns" | grep -q '^TABLE  *AUTO  *METHOD  *INTERVAL  *LAST COPY  *LAST OUTCOME' \
  || { echo "--status: no heading"; exit 1; }
grep -Eq '^tsmdm030 +Yes +Changed Data +1 .* copied' <<<"$columns" \
  || { echo "--status: tsmdm030 is not shown as copied"; exit 1; }
json=$(status_of --json)
[ "$(jq 'length' <<<"$json")" -eq 17 ] || { echo "--status --json: not 17 tables"; exit 1; }
[ "$(jq -r '.[] | select(.table == "tsmdm030") | .last_run.outcome' <<<"$json")" = copied ] \
  || { echo "--status --json: tsmdm030's last run is not copied"; exit 1; }
# A failed run of an automatic table: status 1, and the JSON says which.
sqlite3 "$demo/data/qor.db" "INSERT INTO qor_job_runs (tablename, method, started, ended, outcome, failure) VALUES ('tsmdm030', 'changed', '2099-01-01 00:00:00', '2099-01-01 00:00:05', 'failed', 'the ERP store is locked')"
failing=0
status_of --json >"$demo/status.json" || failing=$?
[ "$failing" -eq 1 ] || { echo "--status: exit $failing after a failed run, not 1"; exit 1; }
[ "$(jq -r '.[] | select(.table == "tsmdm030") | .last_run.failure' "$demo/status.json")" = \
  "the ERP store is locked" ] || { echo "--status --json: the failure is not told"; exit 1; }
wrong=0
status_of --bogus 2>/dev/null || wrong=$?
[ "$wrong" -eq 2 ] || { echo "--status --bogus: exit $wrong, not 2"; exit 1; }

# The shrink guard with the programs themselves: erpsim empties a table of the ERP, and the
# full copy is refused (status 1, the rows kept) until QORServer --allow-shrink allows the
# next one, which empties the table.
in_demo() {
  (cd "$demo" && ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/user_odbc.ini" \
     QOR_DIRECTORY="$demo/directory.ldif" TMPDIR="$demo" QOR_RUNTIME_DIR="$demo/run" "$@")
}
copy_tscfg200() {
  in_demo "$build/worker/QORDbSync" \
    "DSN=qor_local;UID=;PWD=, ,tscfg200,$demo/logs,cn=erp1, o=acme,silent"
}
rows_of() { sqlite3 "$demo/data/qor.db" "SELECT COUNT(*) FROM tscfg200"; }
sqlite3 "$demo/data/qor.db" "UPDATE tstables SET syme = 1 WHERE tablename = 'tscfg200'"
before=$(rows_of)
[ "$before" -gt 100 ] || { echo "tscfg200 holds $before rows, not above the floor"; exit 1; }
in_demo "$build/erpsim/erpsim" empty --connect "DRIVER=SQLite3;Database=$demo/data/erp.db" \
  --table tscfg200
refused=0
copy_tscfg200 2>"$demo/refused.err" || refused=$?
[ "$refused" -eq 1 ] || { echo "the shrinking full copy ended with $refused, not 1"; exit 1; }
[ "$(rows_of)" -eq "$before" ] || { echo "the refused copy did not keep the rows"; exit 1; }
grep -qF "Full copy of tscfg200 refused: 0 rows would replace" "$demo/logs/tscfg200.log" \
  || { echo "the table log does not say the copy was refused"; exit 1; }
wrong=0
in_demo "$build/console/QORServer" --allow-shrink no_such_table 2>/dev/null || wrong=$?
[ "$wrong" -eq 2 ] || { echo "--allow-shrink of no table: exit $wrong, not 2"; exit 1; }
allowed=$(in_demo "$build/console/QORServer" --allow-shrink TSCFG200) \
  || { echo "$allowed"; echo "--allow-shrink failed"; exit 1; }
echo "$allowed"
grep -qF "The next full copy of tscfg200 may replace its" <<<"$allowed" \
  || { echo "--allow-shrink does not say what it allowed"; exit 1; }
grep -qF "Its last run: Full copy of tscfg200 refused: 0 rows would replace" <<<"$allowed" \
  || { echo "--allow-shrink does not name the refusal"; exit 1; }
copy_tscfg200 || { echo "the allowed full copy failed"; exit 1; }
[ "$(rows_of)" -eq 0 ] || { echo "the allowed full copy did not empty tscfg200"; exit 1; }
[ "$(sqlite3 "$demo/data/qor.db" \
     "SELECT shrink_allow FROM tstables WHERE tablename = 'tscfg200'")" -eq 0 ] \
  || { echo "the allowance was not used up"; exit 1; }
echo "demo_test: the main job, the headless console, --status and --allow-shrink passed"
