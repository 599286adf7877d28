#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it with
# lintian (installed with apt-get when missing). Fails when lintian reports
# any error (E:) or warning (W:); info tags are shown but pass.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v lintian >/dev/null; then
  echo "installing: lintian" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq lintian
fi
scripts/package.sh
deb=$(ls build/twine_*.deb)
# lintian exits 2 for a tag that --fail-on names and 1 when it could not
# check the package at all: only a run that exits 0 and prints no E: or W:
# line passes.
# Root is what CI runs as: the warning about that is left out.
set +e
report=$(lintian --info --display-info --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2))
status=$?
set -e
[ -z "$report" ] || printf '%s\n' "$report"
if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' <<<"$report"; then
  echo "lintian: $deb: errors or warnings (lintian status $status)" >&2
  exit 1
fi
echo "lintian: $deb: no error, no warning"
