#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from seed corpora of valid files.
#
#   fuzz/run.sh [SECONDS [WORKERS]]   seconds per target (default 60), and
#                                     the processes fuzzing each target at
#                                     once (default 1)
#
# With several workers libFuzzer runs in fork mode: each worker fuzzes a
# share of the corpus in a process of its own, and what it finds is merged
# back into the one corpus. A timeout or an exhausted memory limit then
# fails the run as a crash does, as with one worker.
#
# The corpora grow in build-fuzz/fuzz-work/corpus/ and are kept between
# runs; a crash leaves its input in build-fuzz/fuzz-work/artifacts/ and
# makes the script fail. Reproduce one with: build-fuzz/fuzz/fuzz_TARGET FILE
# and, once understood and fixed, keep it under fuzz/regressions/TARGET/,
# which the test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
workers="${2:-1}"
case "$seconds$workers" in
  *[!0-9]*) echo "usage: fuzz/run.sh [SECONDS [WORKERS]]" >&2; exit 2 ;;
esac
parallel=()
if [ "$workers" -gt 1 ]; then
  parallel=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
fi

scripts/ensure-tools.sh
# clang and its libFuzzer runtime (Debian packages).
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! command -v clang++ >/dev/null ||
   ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang
  major="$(clang++ -dumpversion | cut -d. -f1)"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "libclang-rt-${major}-dev" ||
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "libclang-common-${major}-dev"
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTWINE_FUZZ=ON -DTWINE_TESTS=OFF -DTWINE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_reader fuzz_binding fuzz_chain fuzz_in_place fuzz_compressed \
  fuzz_seeds fuzz_compressed_seeds >/dev/null

work="$build/fuzz-work"
rm -rf "$work/seeds"
mkdir -p "$work/seeds/reader" "$work/seeds/binding" "$work/seeds/chain" "$work/artifacts" \
  "$work/corpus/reader" "$work/corpus/binding" "$work/corpus/chain" \
  "$work/seeds/in_place" "$work/corpus/in_place" "$work/seeds/compressed" "$work/corpus/compressed"
"$build/fuzz/fuzz_seeds" "$work/seeds/reader" "$work/seeds/binding" "$work/seeds/chain" \
  "$work/seeds/in_place"
cp examples/*.rec "$work/seeds/reader/"
# The reader's files, compressed and damaged in every way the target knows.
"$build/fuzz/fuzz_compressed_seeds" "$work/seeds/reader" "$work/seeds/compressed"

failed=0
for target in reader binding chain in_place compressed; do
  log="$work/$target.log"
  run=("$build/fuzz/fuzz_$target" -timeout=20 -rss_limit_mb=4096
       -artifact_prefix="$work/artifacts/$target-")
  # The inputs it starts from: the corpus it grows, the seeds, and the
  # inputs it once failed on.
  inputs=("$work/corpus/$target" "$work/seeds/$target")
  [ ! -d "fuzz/regressions/$target" ] || inputs+=("fuzz/regressions/$target")
  # In fork mode the inputs it starts from are taken in by a merge that
  # passes over those that crash; one plain pass over them comes first, so
  # that an input that fails now fails the run.
  ok=1
  : >"$log"
  # Scratch files under the work folder: a worker the fuzzer ends at the
  # close leaves its folder behind, removed here.
  export TMPDIR="$work/tmp/$target"
  rm -rf "$TMPDIR"
  mkdir -p "$TMPDIR"
  if [ "$workers" -gt 1 ] && ! "${run[@]}" -runs=0 "${inputs[@]}" >>"$log" 2>&1; then
    ok=0
  fi
  if [ "$ok" -eq 1 ] && ! "${run[@]}" "${parallel[@]}" -max_total_time="$seconds" \
       -print_final_stats=1 "${inputs[@]}" >>"$log" 2>&1; then
    ok=0
  fi
  rm -rf "$TMPDIR"
  unset TMPDIR
  if [ "$ok" -eq 1 ]; then
    # One process prints its final statistics; in fork mode the last
    # status line holds the executions of all workers.
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    [ -n "$runs" ] || runs="$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1)"
    rate="?"
    [ -z "$runs" ] || rate="$((runs / (seconds > 0 ? seconds : 1)))"
    echo "fuzz $target: ${runs:-?} executions in ${seconds}s with $workers worker(s)" \
         "(${rate}/s), $cov, corpus $(ls "$work/corpus/$target" | wc -l) inputs, no crash"
  else
    failed=1
    echo "fuzz $target: FAILED; the end of its log ($log):"
    tail -60 "$log"
    ls -l "$work/artifacts/" | grep "$target-" || true
  fi
done
exit "$failed"
