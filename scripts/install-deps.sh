#!/usr/bin/env bash
# Installs every Debian package that building, running and testing QOR sync needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ ninja-build pkg-config
  # ODBC driver manager with its configuration API, and the two drivers
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  # embedded default database and its script tool; database server and psql
  sqlite3 libsqlite3-dev postgresql postgresql-client
  # the native paths of the local database layer: the sqlite3 C API and libpq
  libpq-dev
  # console and utility windows, local sockets, JSON, command-line options
  qt6-base-dev nlohmann-json3-dev libcli11-dev
  # the console's history window draws its runs as a chart (its build files ask for OpenGL's)
  qt6-charts-dev libqt6opengl6-dev
  # the console's metrics over HTTP (Qt's HTTP server; its build files ask for WebSockets')
  # and its alerts to the system journal
  qt6-httpserver-dev qt6-websockets-dev libsystemd-dev
  # the metrics' tests scrape the console with a real Prometheus server and check with promtool;
  # the alerts' test runs the journal's daemon in a private mount namespace and reads it back
  prometheus systemd
  # a family with Arial's metrics (the alerts window's face), so that its sizes hold
  fonts-liberation2
  # tests and benchmarks (jq reads the status command's JSON as a script would)
  jq curl googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb
  # the console's directory lookup (libldap) and the directory server its tests start
  libldap-dev slapd ldap-utils
  # the test server runs as the postgres user
  util-linux
  # localedef's sources: the tests compile a locale that writes a decimal comma
  locales
  # the sanitized build and the fuzzers: Debian's clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the Debian package: its dependencies from the linked libraries (dpkg-shlibdeps), its
  # check, and the user its installation makes (scripts/package.sh, testing/package_test.sh)
  dpkg-dev lintian adduser
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
