#!/usr/bin/env bash
# Runs the six commands under valgrind's memcheck: twine on the bundled
# examples, then the end-to-end tests of every command (tests/e2e, and the
# companions' in tests/tools), each run of a built program going through the
# tests' run prefix. Any memory error or definite leak fails the script, and
# so does a command that no test ran under memcheck.
#
# A few runs go without the prefix, each saying why where it is made: runs
# under a low open-file limit (memcheck keeps descriptors of its own and
# shows the program a lower limit), runs with standard descriptors closed,
# and twine runs that only make a baseline for another command's test.
#
# The tests run in parallel shards, JOBS at a time (default: the processors,
# at most 8).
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
chmod 0777 "$logs"   # some tests run the programs as an unprivileged user
trap 'rm -rf "$logs"' EXIT

# The prefix: notes the program's name, then becomes memcheck running it
# (exec keeps the process, so a test that signals it reaches the program).
# A memory error turns into exit status 99, which no test expects.
touch "$logs/programs"
chmod 0666 "$logs/programs"
cat >"$logs/memcheck-run" <<EOF
#!/bin/sh
echo "\${1##*/}" >>"$logs/programs"
exec valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full \\
  --errors-for-leak-kinds=definite --track-fds=no --log-file="$logs/memcheck.%p.log" "\$@"
EOF
chmod 0755 "$logs/memcheck-run"

echo "memcheck: examples"
out="$(mktemp -d /tmp/twine-valgrind-out-XXXXXX)"
"$logs/memcheck-run" ./build/twine examples/a.rec examples/b.rec "$out/merged.rec" >"$out/listing"
# The listing runs to its END banner; examples/listing.txt goes on with what
# scripts/example.sh prints after it.
diff <(tail -n +2 "$out/listing") \
     <(tail -n +2 examples/listing.txt | sed '/^0--------  END  TWINE /q')
rm -rf "$out"

jobs="${JOBS:-$(nproc)}"
[ "$jobs" -le 8 ] || jobs=8
echo "memcheck: end-to-end tests, $jobs shards at a time"
failed=0
for tests in twine_e2e_tests twine_tools_tests; do
  pids=()
  for ((i = 0; i < jobs; i++)); do
    TWINE_RUN_PREFIX="$logs/memcheck-run" GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$i" \
      ./build/tests/$tests --gtest_brief=1 >"$logs/$tests.$i.out" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < jobs; i++)); do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "--- $tests, shard $i of $jobs" >&2
      cat "$logs/$tests.$i.out" >&2
    fi
  done
done

# Reports that did not change an exit status (a leak, say) still count.
reports=0
for log in "$logs"/memcheck.*.log; do
  [ -s "$log" ] || continue
  reports=$((reports + 1))
  echo "--- $log"
  cat "$log"
done
if [ "$reports" -gt 0 ]; then
  echo "memcheck: $reports run(s) reported errors" >&2
  failed=1
fi
for program in twine twine-chain twine-diff twine-dump twine-gen twine-split; do
  if ! grep -qx -- "$program" "$logs/programs"; then
    echo "memcheck: no test ran $program under memcheck" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "memcheck: clean ($(sort "$logs/programs" | uniq -c | awk '{printf "%s%s %s", s, $1, $2; s=", "}'))"
