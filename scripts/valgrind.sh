#!/usr/bin/env bash
# Runs twine under valgrind's memcheck: on the bundled examples, then in
# every end-to-end test (merges, pipes, faults, refused files), each run of
# the program checked; twine-chain in its end-to-end tests likewise. Any memory error or definite leak fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-tools.sh
if ! command -v valgrind >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq valgrind
fi

cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" >/dev/null

logs="$(mktemp -d /tmp/twine-valgrind-XXXXXX)"
chmod 0777 "$logs"   # some tests run twine as an unprivileged user
trap 'rm -rf "$logs"' EXIT
memcheck="valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite --track-fds=no --log-file=$logs/memcheck.%p.log"

echo "memcheck: examples"
out="$(mktemp -d /tmp/twine-valgrind-out-XXXXXX)"
$memcheck ./build/twine examples/a.rec examples/b.rec "$out/merged.rec" >"$out/listing"
diff <(tail -n +2 "$out/listing") <(tail -n +2 examples/listing.txt)
rm -rf "$out"

echo "memcheck: end-to-end tests"
# The tests run twine through this prefix; a memory error turns into exit
# status 99, which no test expects.
TWINE_RUN_PREFIX="$memcheck" ./build/tests/twine_e2e_tests --gtest_brief=1

# Reports that did not change an exit status (a leak, say) still count.
reports=0
runs=0
for log in "$logs"/memcheck.*.log; do
  runs=$((runs + 1))
  [ -s "$log" ] || continue
  reports=$((reports + 1))
  echo "--- $log"
  cat "$log"
done
if [ "$reports" -gt 0 ]; then
  echo "memcheck: $reports run(s) reported errors" >&2
  exit 1
fi
if [ "$runs" -lt 2 ]; then
  echo "memcheck: the tests did not run twine under memcheck" >&2
  exit 1
fi
echo "memcheck: clean ($runs runs of twine)"
