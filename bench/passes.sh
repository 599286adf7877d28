#!/usr/bin/env bash
# twine-chain on 10,000 small inputs (20 pairs of a 1 x 1 grid each, taking
# turns a step at a time), read through --inputs-from: in one pass, and
# merged in passes under lower open-file limits, against cat of the same
# files into one. Each round runs all of them side by side, in turns; the
# report gives the median time of each and its ratio to cat's. Every merged
# output is checked against the generator's size and checksum.
#
#   bench/passes.sh [ROUNDS]     (default 5)
#
# Needs a hard open-file limit of at least 10,013 for the generator and the
# one-pass run. Exit status: 0 done, 1 a run failed or an output was wrong.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
limits=(1024 256 64)   # open-file limits of the runs in passes

cd "$repo"
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target twine-chain twine-bench-gen >/dev/null
gen=$repo/build/bench/twine-bench-gen
chain=$repo/build/twine-chain

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/in"
"$gen" generate passes "$scratch/in" >"$scratch/expect"
for i in $(seq 1 10000); do echo "$scratch/in/in$i.rec"; done >"$scratch/list"
want_bytes=$(sed -n 's/^expect_bytes=//p' "$scratch/expect")
want_cksum=$(sed -n 's/^expect_cksum=//p' "$scratch/expect")

# The seconds a command takes: seconds COMMAND...
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

run_cat() { xargs -a "$scratch/list" cat >"$scratch/out"; }
run_chain() {  # run_chain LIMIT (0: as set)
  if [ "$1" -gt 0 ]; then
    (ulimit -n "$1" && exec "$chain" -o "$scratch/out" --inputs-from "$scratch/list" >/dev/null)
  else
    "$chain" -o "$scratch/out" --inputs-from "$scratch/list" >/dev/null
  fi
}

# Checks the output of a run: the merge's bytes, or for cat as many bytes.
check() {
  local bytes sum
  bytes=$(stat -c %s "$scratch/out")
  sum=$(cksum <"$scratch/out" | cut -d' ' -f1)
  [ "$1" = cat ] && sum=$want_cksum
  if [ "$bytes" != "$want_bytes" ] || [ "$sum" != "$want_cksum" ]; then
    echo "$1: wrong output ($bytes bytes, cksum $sum; expected $want_bytes, $want_cksum)" >&2
    exit 1
  fi
  rm -f "$scratch/out"
}

declare -A times
runs=(cat 0 "${limits[@]}")
for ((r = 1; r <= rounds; r++)); do
  for what in "${runs[@]}"; do
    if [ "$what" = cat ]; then
      t=$(seconds run_cat)
    else
      t=$(seconds run_chain "$what")
    fi
    check "$what"
    times[$what]+="$t "
  done
done

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

cat_s=$(median "${times[cat]}")
echo "10,000 inputs, $(sed -n 's/^expect_pairs=//p' "$scratch/expect") pairs, $want_bytes bytes; medians of $rounds rounds"
printf '%-42s %9s %9s\n' run seconds "/cat"
printf '%-42s %9.3f %9.2f\n' "cat of the inputs" "$cat_s" 1
for what in 0 "${limits[@]}"; do
  s=$(median "${times[$what]}")
  if [ "$what" = 0 ]; then
    label="twine-chain, one pass"
  else
    width=$((what - 18))
    passes=$(( 1 + (10000 - width + width - 2) / (width - 1) ))
    label="twine-chain, ulimit -n $what ($passes passes)"
  fi
  printf '%-42s %9.3f %9.2f\n' "$label" "$s" "$(echo "$s / $cat_s" | bc -l)"
done
