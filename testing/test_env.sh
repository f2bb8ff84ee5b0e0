#!/usr/bin/env bash
# The private test environment of one test run:
#   test_env.sh setup DIR     ODBC configuration in DIR/odbc, a PostgreSQL server and a
#                             directory server (slapd) on loopback
#   test_env.sh teardown DIR  stops the servers and removes their files
# DIR/env then holds KEY=VALUE lines that the tests read (testing/test_env.h).
set -euo pipefail

cmd=${1:?usage: test_env.sh setup|teardown DIR}
dir=${2:?usage: test_env.sh setup|teardown DIR}
testdata=$(cd "$(dirname "$0")" && pwd)/testdata

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_bindir() {
  if command -v pg_config >/dev/null && [ -x "$(pg_config --bindir)/initdb" ]; then
    pg_config --bindir
  else
    ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1
  fi
}

find_driver() {
  local name=$1
  local found
  found=$(find /usr/lib /usr/local/lib -name "$name" 2>/dev/null | head -1)
  [ -n "$found" ] || { echo "test_env: ODBC driver $name not found" >&2; exit 1; }
  echo "$found"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null \
    || echo $((20000 + RANDOM % 20000))
}

slapd_bin() {
  command -v slapd 2>/dev/null || echo /usr/sbin/slapd
}

teardown() {
  [ -f "$dir/env" ] || return 0
  local pgdir ldapdir pid
  pgdir=$(sed -n 's/^PG_DIR=//p' "$dir/env")
  if [ -n "$pgdir" ] && [ -d "$pgdir/data" ]; then
    as_postgres "$(pg_bindir)/pg_ctl" -D "$pgdir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$pgdir"
  fi
  ldapdir=$(sed -n 's/^LDAP_DIR=//p' "$dir/env")
  if [ -n "$ldapdir" ] && [ -d "$ldapdir" ]; then
    pid=$(cat "$ldapdir/slapd.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$ldapdir"
  fi
  rm -f "$dir/env" "$dir/ldap_password"
}

# A directory server for the directory lookup's tests: slapd on 127.0.0.1 and a free port,
# unprivileged, with a private configuration, the core schema and the bus component's own
# (testdata/qor_directory.schema), holding the entries of testdata/directory.ldif. Reading
# needs a bind: anonymous clients may only authenticate.
setup_ldap() {
  local ldapdir port password
  ldapdir=$(mktemp -d /tmp/qor-test-ldap.XXXXXX)
  chmod 700 "$ldapdir"
  # Recorded first, so that a teardown after a failed start still finds the server.
  echo "LDAP_DIR=$ldapdir" >> "$dir/env"
  mkdir "$ldapdir/data"
  cp "$testdata/qor_directory.schema" "$testdata/directory.ldif" "$ldapdir/"
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
  port=$(free_port)
  umask 077
  cat > "$ldapdir/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include $ldapdir/qor_directory.schema
pidfile $ldapdir/slapd.pid
argsfile $ldapdir/slapd.args
modulepath /usr/lib/ldap
moduleload back_mdb
database mdb
maxsize 10485760
suffix "o=Acme"
rootdn "cn=admin,o=Acme"
rootpw $password
directory $ldapdir/data
access to * by users read by anonymous auth
CONF
  [ "$(id -u)" -eq 0 ] && chown -R postgres "$ldapdir"
  as_postgres "$(dirname "$(slapd_bin)")/slapadd" -f "$ldapdir/slapd.conf" \
    -l "$ldapdir/directory.ldif" >"$ldapdir/slapadd.log" 2>&1 \
    || { cat "$ldapdir/slapadd.log" >&2; exit 1; }
  as_postgres "$(slapd_bin)" -f "$ldapdir/slapd.conf" -h "ldap://127.0.0.1:$port/" \
    >"$ldapdir/slapd.log" 2>&1 || { cat "$ldapdir/slapd.log" >&2; exit 1; }
  printf '%s' "$password" > "$dir/ldap_password"
  chmod 600 "$dir/ldap_password"
  local ready=""
  for _ in $(seq 100); do
    if ldapsearch -x -LLL -H "ldap://127.0.0.1:$port" -D "cn=admin,o=Acme" \
      -y "$dir/ldap_password" -b "o=Acme" -s base dn >/dev/null 2>&1; then
      ready=1
      break
    fi
    sleep 0.1
  done
  [ -n "$ready" ] || { echo "test_env: slapd did not answer on port $port" >&2; exit 1; }
  cat >> "$dir/env" <<ENV
LDAP_URI=ldap://127.0.0.1:$port
LDAP_BIND_DN=cn=admin,o=Acme
LDAP_PASSWORD_FILE=$dir/ldap_password
ENV
  echo "test_env: slapd on 127.0.0.1:$port"
}

setup() {
  teardown
  mkdir -p "$dir/odbc" "$dir/sqlite"
  local sqlite_driver pg_driver
  sqlite_driver=$(find_driver libsqlite3odbc.so)
  pg_driver=$(find_driver psqlodbcw.so)

  # The server's files live where the postgres user may write; the password reaches initdb
  # through a file that only it can read, never a command line.
  local pgdir port password
  pgdir=$(mktemp -d /tmp/qor-test-pg.XXXXXX)
  chmod 700 "$pgdir"
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
  umask 077
  printf '%s\n' "$password" > "$pgdir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown -R postgres "$pgdir"
  as_postgres "$(pg_bindir)/initdb" -D "$pgdir/data" -U qor -A scram-sha-256 \
    --pwfile="$pgdir/pwfile" -E UTF8 --locale=C >"$pgdir/initdb.log" 2>&1 \
    || { cat "$pgdir/initdb.log" >&2; exit 1; }
  rm -f "$pgdir/pwfile"
  mkdir -p "$pgdir/socket"
  [ "$(id -u)" -eq 0 ] && chown postgres "$pgdir/socket"
  port=$(free_port)
  as_postgres "$(pg_bindir)/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $pgdir/socket -c fsync=off -c max_connections=200" \
    start >/dev/null || { cat "$pgdir/server.log" >&2; exit 1; }

  printf '%s\n' "$password" > "$dir/pg_password"
  chmod 600 "$dir/pg_password"

  cat > "$dir/odbc/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$sqlite_driver

[PostgreSQL]
Description=PostgreSQL ODBC driver
Driver=$pg_driver
INI
  cat > "$dir/odbc/odbc.ini" <<INI
[qor_sqlite]
Driver=SQLite3
Database=$dir/sqlite/qor_test.db

[qor_pg]
Driver=PostgreSQL
Servername=127.0.0.1
Port=$port
Database=postgres
INI
  : > "$dir/odbc/user_odbc.ini"

  # A locale that writes numbers with a decimal comma, for the tests that numbers ignore the
  # process's locale (compiled here: the machine need not have it installed).
  mkdir -p "$dir/locale"
  localedef -i de_DE -f UTF-8 "$dir/locale/de_DE.UTF-8" >"$dir/locale/localedef.log" 2>&1 \
    || { cat "$dir/locale/localedef.log" >&2; exit 1; }

  cat > "$dir/env" <<ENV
PG_DIR=$pgdir
PG_BINDIR=$(pg_bindir)
PG_HOST=127.0.0.1
PG_PORT=$port
PG_USER=qor
PG_PASSWORD_FILE=$dir/pg_password
SQLITE_DIR=$dir/sqlite
ODBC_DIR=$dir/odbc
LOCALE_DIR=$dir/locale
ENV
  echo "test_env: PostgreSQL on 127.0.0.1:$port, ODBC configuration in $dir/odbc"
  setup_ldap
}

case "$cmd" in
  setup) setup ;;
  teardown) teardown ;;
  *) echo "usage: test_env.sh setup|teardown DIR" >&2; exit 2 ;;
esac
