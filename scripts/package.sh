#!/usr/bin/env bash
# Builds the Debian package qor-sync_VERSION_ARCH.deb into build/package/ with the build in
# build/ (configured and brought up to date first) and checks it with lintian: an error fails,
# warnings are shown. The package's path is the last line of the output.
#   scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QOR_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build"

out=$build/package
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out")
debs=("$out"/qor-sync_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: expected one qor-sync package in $out, found: ${debs[*]}" >&2
  exit 1
fi
lintian --fail-on error "${debs[0]}"
echo "${debs[0]}"
