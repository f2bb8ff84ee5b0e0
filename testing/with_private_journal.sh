#!/usr/bin/env bash
# Runs a command beside a journal daemon of its own, as on a machine where systemd's journal
# runs, without touching the machine's: in a private mount namespace, over fresh tmpfs mounts
# of /run/systemd, /run/log, /var/log/journal and /dev (its device nodes bound from the real
# one, /dev/log linked to the daemon's syslog socket), systemd-journald listens on the native
# socket and the syslog socket, and journalctl reads what it wrote. QOR_TEST_JOURNAL tells the
# command that the journal is there. Needs root and the right to make a mount namespace; exits
# 77, the skip status, otherwise.
#
#   testing/with_private_journal.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "with_private_journal: skipped: a private mount namespace needs root"
  exit 77
fi
journald=""
for candidate in /lib/systemd/systemd-journald /usr/lib/systemd/systemd-journald; do
  if [ -x "$candidate" ]; then journald=$candidate; break; fi
done
if [ -z "$journald" ]; then
  echo "with_private_journal: systemd-journald is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ -z "${QOR_PRIVATE_JOURNAL_NAMESPACE:-}" ] && ! unshare --mount true 2>/dev/null; then
  # Root in a container without the capability to make mount namespaces.
  echo "with_private_journal: skipped: this machine refuses a private mount namespace"
  exit 77
fi
if [ -z "${QOR_PRIVATE_JOURNAL_NAMESPACE:-}" ]; then
  export QOR_PRIVATE_JOURNAL_NAMESPACE=1
  exec unshare --mount "$0" "$@"
fi

# Nothing mounted here reaches the machine's namespace.
mount --make-rprivate /
mkdir -p /run/systemd /run/log /var/log/journal
for folder in /run/systemd /run/log /var/log/journal; do
  mount -t tmpfs -o mode=0755 tmpfs "$folder"
done
mkdir -p /run/systemd/journal /run/systemd/host-dev
mount --rbind /dev /run/systemd/host-dev
mount -t tmpfs -o mode=0755 tmpfs /dev
for node in null zero full random urandom tty ptmx kmsg; do
  [ -e "/run/systemd/host-dev/$node" ] || continue
  touch "/dev/$node"
  mount --bind "/run/systemd/host-dev/$node" "/dev/$node"
done
for folder in pts shm mqueue; do
  [ -d "/run/systemd/host-dev/$folder" ] || continue
  mkdir "/dev/$folder"
  mount --rbind "/run/systemd/host-dev/$folder" "/dev/$folder"
done
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
# syslog(3) writes to /dev/log, which is the journal's syslog socket where systemd runs.
ln -s /run/systemd/journal/dev-log /dev/log

"$journald" &
journald_pid=$!
trap 'kill "$journald_pid" 2>/dev/null; wait "$journald_pid" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  if [ -S /run/systemd/journal/socket ] && [ -S /run/systemd/journal/dev-log ]; then break; fi
  if ! kill -0 "$journald_pid" 2>/dev/null; then
    echo "with_private_journal: systemd-journald ended at its start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -S /run/systemd/journal/socket ]; then
  echo "with_private_journal: systemd-journald made no socket" >&2
  exit 1
fi

export QOR_TEST_JOURNAL=/run/log/journal
status=0
"$@" || status=$?
exit "$status"
