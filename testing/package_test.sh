#!/usr/bin/env bash
# The Debian package, for real: scripts/package.sh builds it from the build in BUILD (lintian
# finds no error), dpkg installs it into this machine, the installed programs run (the
# console's help, Kilnbase creating a database from the installed script, the simulator and
# the worker copying a table into it), the installed unit is verified, and the package is
# removed and purged, leaving nothing of it behind but the user qor, which Debian keeps.
#   testing/package_test.sh [BUILD]        (as root; .ci/run runs it after the test suite)
# It installs into /usr, so it runs on its own, never beside the suite (whose tests start the
# programs of build/, never those of /usr/bin). It refuses to run where the package, its files
# or its state are on the machine already, and it purges what it installed however it ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
package=qor-sync
user=qor
state_dirs=(/var/lib/qor /var/log/qor)

fail() {
  echo "package_test: FAIL: $*" >&2
  exit 1
}
step() { echo "== package_test: $*"; }
# The package's status as dpkg keeps it; empty when dpkg does not know the package.
status() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true; }

[ "$(id -u)" -eq 0 ] || fail "it installs the package into this machine: run it as root"

step "build the package"
QOR_BUILD_DIR="$build" "$root/scripts/package.sh"
debs=("$build"/package/qor-sync_*.deb)
deb=${debs[0]}
if [ ${#debs[@]} -ne 1 ] || [ ! -f "$deb" ]; then
  fail "not exactly one package in $build/package: ${debs[*]}"
fi

# The package's paths from the package file (tar ends a folder's name with a slash): its
# files, and the folders that installing it makes, which the purge must take away again.
mapfile -t entries < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|')
files=()
made_dirs=()
for entry in "${entries[@]}"; do
  case "$entry" in
    / | "") ;;
    */) [ -d "$entry" ] || made_dirs+=("${entry%/}") ;;
    *) files+=("$entry") ;;
  esac
done
echo "package_test: $deb holds ${#files[@]} files:"
printf '  %s\n' "${files[@]}"
unit=""
for file in "${files[@]}"; do
  case "$file" in */systemd/system/qorserver.service) unit=$file ;; esac
done
[ -n "$unit" ] || fail "the package holds no systemd unit qorserver.service"

step "check that nothing of the package is on this machine"
[ -z "$(status)" ] || fail "dpkg knows $package already ($(status)); the test would remove it"
for path in "${files[@]}" "${state_dirs[@]}"; do
  [ ! -e "$path" ] || fail "$path exists already; the test's removal would take it away"
done
unit_traces() { find /etc/systemd /var/lib/systemd -name 'qorserver*' 2>/dev/null || true; }
[ -z "$(unit_traces)" ] || fail "the unit's links or state exist already: $(unit_traces)"
user_existed=""
group_existed=""
getent passwd "$user" >/dev/null && user_existed=1
getent group "$user" >/dev/null && group_existed=1

scratch=$(mktemp -d)
cleanup() {
  local code=$?
  if [ -n "$(status)" ]; then
    echo "package_test: purging $package" >&2
    dpkg --purge "$package" >/dev/null || echo "package_test: the purge failed" >&2
  fi
  # What a faulty purge leaves; none of it was there before the test.
  rm -rf "${state_dirs[@]}"
  unit_traces | xargs -r rm -f
  for ((i = ${#made_dirs[@]} - 1; i >= 0; i--)); do rmdir "${made_dirs[i]}" 2>/dev/null || true; done
  # The user is Debian's to keep after a purge, but this machine had none before the test.
  if [ -z "$user_existed" ] && getent passwd "$user" >/dev/null; then userdel "$user" || true; fi
  if [ -z "$group_existed" ] && getent group "$user" >/dev/null; then groupdel "$user" || true; fi
  rm -rf "$scratch"
  exit "$code"
}
trap cleanup EXIT

step "dpkg -i"
dpkg -i "$deb"
[ "$(status)" = "install ok installed" ] || fail "status after dpkg -i: $(status)"
for file in "${files[@]}"; do
  [ -f "$file" ] || fail "$file is not installed"
done
for program in QORServer QORDbSync Kilnbase erpsim; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not an installed program"
done
[ -f /usr/share/qor-sync/local_database.sql ] || fail "the SQL script is not in /usr/share/qor-sync"

# The installed programs run in a clean environment from a scratch folder: nothing of the
# build (a worker beside the current directory, QOR_WORKER, a library path) can stand in.
run() {
  (cd "$scratch" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$scratch" TMPDIR="$scratch" \
    ODBCSYSINI="$scratch/odbc" ODBCINI="$scratch/odbc/user_odbc.ini" \
    QOR_DIRECTORY="$scratch/directory.ldif" "$@" </dev/null)
}

step "QORServer --help"
help=$(run QORServer --help) || fail "QORServer --help ended with status $?"
grep -q -- '--headless' <<<"$help" || fail "QORServer --help does not name --headless: $help"
run erpsim --help >/dev/null || fail "erpsim --help ended with status $?"

step "Kilnbase: a database from the installed script, and its DSN"
mkdir -p "$scratch/odbc" "$scratch/data" "$scratch/logs"
sqlite_driver=$(find /usr/lib /usr/local/lib -name libsqlite3odbc.so 2>/dev/null | head -1)
[ -n "$sqlite_driver" ] || fail "the SQLite ODBC driver (a dependency of the package) is missing"
printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\n' "$sqlite_driver" \
  >"$scratch/odbc/odbcinst.ini"
run Kilnbase "sqlite:$scratch/data,,,qor,/usr/share/qor-sync/local_database.sql,qor_package" \
  || fail "Kilnbase ended with status $?"
db=$scratch/data/qor.db
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM sqlite_master WHERE name = 'tstables'")" = 1 ] \
  || fail "Kilnbase made no table tstables in $db"
grep -qx '\[qor_package\]' "$scratch/odbc/odbc.ini" || fail "Kilnbase wrote no DSN qor_package"

step "erpsim and QORDbSync: a table copied into that database"
store="DRIVER=SQLite3;Database=$scratch/data/erp.db"
run erpsim create --connect "$store" --rows 20 --seed 1 >/dev/null
run erpsim directory --file "$scratch/directory.ldif" --bus "cn=erp1, o=acme" --company 100 \
  --connect "$store" >/dev/null
run QORDbSync "DSN=qor_package;UID=;PWD=, ,tsmdm030,$scratch/logs,cn=erp1, o=acme,silent" \
  || fail "QORDbSync ended with status $?"
rows=$(sqlite3 "$db" "SELECT COUNT(*) FROM tsmdm030")
[ "$rows" -gt 0 ] || fail "QORDbSync copied no row of tsmdm030"
echo "package_test: tsmdm030 holds $rows rows"

step "the unit $unit"
exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ -x "$exec_start" ] || fail "the unit starts '$exec_start', which is no installed program"
grep -qx "User=$user" "$unit" || fail "the unit does not run as $user"
if command -v systemd-analyze >/dev/null; then
  verify=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
  # Warnings leave the status 0; any word about the unit fails it too.
  if grep -q qorserver <<<"$verify"; then fail "systemd-analyze verify: $verify"; fi
  echo "package_test: systemd-analyze verify finds nothing to say"
else
  echo "package_test: systemd-analyze is not on this machine: the unit is not verified"
fi

step "the user $user"
entry=$(getent passwd "$user") || fail "the package made no user $user"
IFS=: read -r _ _ uid _ _ home shell <<<"$entry"
[ "$home" = /var/lib/qor ] || fail "$user's home is '$home', not /var/lib/qor"
[ "$uid" -lt 1000 ] || fail "$user is no system user (uid $uid)"
case "$shell" in */nologin | */false) ;; *) fail "$user may log in (shell $shell)" ;; esac
getent group "$user" >/dev/null || fail "the package made no group $user"
[ "$(stat -c %U /var/lib/qor)" = "$user" ] || fail "/var/lib/qor does not belong to $user"

# What an administrator and the running console leave: the unit enabled (systemctl enables
# without a running systemd too), config.ini in the home, a log in the logs folder.
enabled=""
if command -v systemctl >/dev/null && systemctl enable qorserver.service; then enabled=1; fi
echo '"USERNAME\@qor"' >/var/lib/qor/config.ini
install -d -o "$user" -g "$user" /var/log/qor
echo "a history line" >/var/log/qor/history.txt

step "dpkg -r"
dpkg -r "$package"
[ "$(status)" = "deinstall ok config-files" ] || fail "status after dpkg -r: $(status)"
for file in "${files[@]}"; do
  [ ! -e "$file" ] || fail "$file is still there after dpkg -r"
done
# A removal keeps what a purge takes: the administrator's settings and the logs.
[ -f /var/lib/qor/config.ini ] || fail "dpkg -r took config.ini away"
[ -f /var/log/qor/history.txt ] || fail "dpkg -r took the logs away"

step "dpkg --purge"
dpkg --purge "$package"
[ -z "$(status)" ] || fail "dpkg still knows $package after the purge: $(status)"
for path in "${made_dirs[@]}" "${state_dirs[@]}"; do
  [ ! -e "$path" ] || fail "$path is still there after the purge"
done
[ -z "$(unit_traces)" ] || fail "the unit's links or state are still there: $(unit_traces)"
[ -z "$enabled" ] || echo "package_test: the enabled unit's links went with the purge"
getent passwd "$user" >/dev/null || fail "the purge took the user $user away, which Debian keeps"

step "PASS"
