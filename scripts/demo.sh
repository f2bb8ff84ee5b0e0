#!/usr/bin/env bash
# Installs, builds and runs QOR sync's main job on the embedded default (SQLite), without a
# display and without any server:
#   1. Kilnbase creates the local database from sql/local_database.sql and its DSN;
#   2. erpsim creates an ERP store with sample data and the directory entry that finds it;
#   3. QORDbSync copies each of the seventeen tables in full, erpsim changes the ERP, and
#      QORDbSync applies the changes by a changed-data copy (a copy of the calendar periods
#      rebuilds the derived availability tables);
#   4. each table's rows and the counts of its two copies are printed;
#   5. config.ini gets the console's login to the demo (scripts/demo-console.sh runs it).
# Everything it makes lives under build/demo, with an ODBC configuration of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QOR_BUILD_DIR:-$root/build}
# The test run sets QOR_DEMO_SKIP_BUILD to run the demo with the build it has just made.
if [ -z "${QOR_DEMO_SKIP_BUILD:-}" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build"
fi

# The seventeen tables, in the console's order.
tables=(tsmdm030 tsmdm100 tsmdm105 tsmdm130 tsmdm135 tsmdm140 tsclm020 tsclm024
        tscfg220 tscfg200 tssoc200 tssoc210 tssoc205 tsspc200 tccom130 tcccp030 tcccp001)

demo=${QOR_DEMO_DIR:-$build/demo}
rm -rf "$demo"
mkdir -p "$demo/odbc" "$demo/data" "$demo/logs"
sqlite_driver=$(find /usr/lib /usr/local/lib -name libsqlite3odbc.so 2>/dev/null | head -1)
printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\n' "$sqlite_driver" \
  > "$demo/odbc/odbcinst.ini"
export ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/user_odbc.ini"
export QOR_DIRECTORY="$demo/directory.ldif"
export TMPDIR="$demo"

echo "== Kilnbase: local database and its data source"
"$build/dbcreate/Kilnbase" "sqlite:$demo/data,,,qor,$root/sql/local_database.sql,qor_local"

echo "== erpsim: ERP store with sample data, and its directory entry"
store="DRIVER=SQLite3;Database=$demo/data/erp.db"
"$build/erpsim/erpsim" create --connect "$store" --rows 2000 --seed 1
"$build/erpsim/erpsim" directory --file "$QOR_DIRECTORY" --bus "cn=erp1, o=acme" \
  --company 100 --connect "$store"

copy_all() {
  for table in "${tables[@]}"; do
    # The seventh item runs the worker silently: no console is running.
    "$build/worker/QORDbSync" "DSN=qor_local;UID=;PWD=, ,$table,$demo/logs,cn=erp1, o=acme,silent" \
      || echo "QORDbSync for $table ended with status $?"
  done
}

echo "== QORDbSync: full copies"
copy_all
echo "== erpsim: changes in the ERP"
"$build/erpsim/erpsim" change --connect "$store" --count 300 --seed 2
sqlite3 "$demo/data/qor.db" "UPDATE tstables SET syme = 2"
echo "== QORDbSync: changed-data copies"
copy_all

echo
for table in "${tables[@]}"; do
  log="$demo/logs/$table.log"
  if [ ! -f "$log" ]; then
    echo "== $table: no table log: neither of its copies wrote one"
    continue
  fi
  rows=$(sqlite3 "$demo/data/qor.db" "SELECT COUNT(*) FROM $table")
  echo "== $table: $rows rows; its table log $log says:"
  # Each copy writes a date-time line and its counts: the full copy first, then the changes.
  # After a copy of the calendar periods the derived availability tables are rebuilt, each
  # with a count line of its own.
  tr -d '\r' < "$log" | awk -v table="$table" '
    /Date-Time/ { next }
    index($0, "Table : " table " - ") && /Inserted/ { copy = copy ? "changed data" : "full copy" }
    { label = index($0, "Table : " table " - ") ? copy : "rebuilt"
      printf "   %-13s %s\n", label ":", $0 }'
done
for derived in tscalender tscalenderavail; do
  rows=$(sqlite3 "$demo/data/qor.db" "SELECT COUNT(*) FROM $derived")
  echo "== $derived: $rows rows, rebuilt from tcccp030 after each of its copies"
done

# The console's login to this demo, as a login in its window saves it (the password is none).
printf '"%s"\r\n' 'USERNAME\@' "LOGFILE\\@$demo/logs" 'ORGANIZATION\@acme' 'CONNECTION\@erp1' \
  'DSN\@qor_local' 'DATABASE\@qor' > "$demo/config.ini"
echo
echo "The console on this demo: scripts/demo-console.sh (its window) or"
echo "scripts/demo-console.sh --headless (without one; SIGTERM or Ctrl-C ends it)."
