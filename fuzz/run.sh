#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from seed corpora of valid files.
#
#   fuzz/run.sh [SECONDS]     seconds per target, default 60
#
# The corpora grow in build-fuzz/fuzz-work/corpus/ and are kept between
# runs; a crash leaves its input in build-fuzz/fuzz-work/artifacts/ and
# makes the script fail. Reproduce one with: build-fuzz/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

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
cmake --build "$build" -j"$(nproc)" --target fuzz_reader fuzz_binding fuzz_chain fuzz_in_place fuzz_seeds >/dev/null

work="$build/fuzz-work"
rm -rf "$work/seeds"
mkdir -p "$work/seeds/reader" "$work/seeds/binding" "$work/seeds/chain" "$work/artifacts" \
  "$work/corpus/reader" "$work/corpus/binding" "$work/corpus/chain" \
  "$work/seeds/in_place" "$work/corpus/in_place"
"$build/fuzz/fuzz_seeds" "$work/seeds/reader" "$work/seeds/binding" "$work/seeds/chain"
cp examples/*.rec "$work/seeds/reader/"

failed=0
for target in reader binding chain in_place; do
  log="$work/$target.log"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
       "$work/corpus/$target" "$work/seeds/$target" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1)"
    echo "fuzz $target: ${runs:-?} executions in ${seconds}s (${rate:-?}/s), $cov, no crash"
  else
    failed=1
    echo "fuzz $target: FAILED; the end of its log ($log):"
    tail -40 "$log"
    ls -l "$work/artifacts/" | grep "$target-" || true
  fi
done
exit "$failed"
