#!/usr/bin/env bash
# Merge benchmark: times twine and twine-chain against plain copies of the
# same bytes (cat, the floor, and others) and against each other, and
# twine-split against cat, on generated inputs, and checks every output
# against what the generator says it must be; on big, also twine-dump
# --summary against cat. Ends with the targets, each met or NOT MET.
#
#   bench/run.sh [--quick] [--rounds N] [--workloads LIST] [--no-profile]
#                [--twine PATH] [--chain PATH]
#
#   --quick           small inputs (a few MiB), for a first look
#   --rounds N        timed rounds per workload (default 5)
#   --workloads LIST  comma-separated subset of: big,mixed,small,alternating,
#                     dups,many,many-small,wide,wide-4096,small-chain,select,
#                     split-mixed,diff-big,diff-small,diff-last,zstd-ms8,
#                     gzip-ms8,zstd-select,big-to-zst (default all)
#   --no-profile      skip the peak-memory and system-call runs
#   --twine PATH      time this twine binary instead of build/twine
#   --chain PATH      time this twine-chain binary instead of build/twine-chain
#
# Exit status: 0 when every run succeeded and wrote the right output, a
# missed target included; 1 when a run failed or an output was wrong; 2 for
# a bad command line or a machine that cannot run the benchmark.
#
# The inputs are made in a scratch folder under $TMPDIR (or /tmp), removed at
# the end. The page cache is warm: the inputs are read and each tool runs once
# untimed before the rounds; each run writes a fresh output (the previous one
# removed, then sync). Within a round the tools take turns, in an order that
# changes from round to round (a fixed shuffle of each round).
# Each workload is an entry in bench/workloads/NAME.sh; the helpers they
# share are in bench/lib/.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$bench/.." && pwd)
rounds=5
quick=0
profile=1
twine=""
chain=""
workloads="big,mixed,small,alternating,dups,many,many-small,wide,wide-4096,small-chain,select,split-mixed"
workloads+=",diff-big,diff-small,diff-last"
workloads+=",zstd-ms8,gzip-ms8,zstd-select,big-to-zst"

# shellcheck source=bench/lib/common.sh
. "$bench/lib/common.sh"
# shellcheck source=bench/lib/profile.sh
. "$bench/lib/profile.sh"
# shellcheck source=bench/lib/report.sh
. "$bench/lib/report.sh"
# shellcheck source=bench/lib/two_inputs.sh
. "$bench/lib/two_inputs.sh"
# shellcheck source=bench/lib/turns.sh
. "$bench/lib/turns.sh"

while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --rounds) [ $# -ge 2 ] || die "--rounds needs a number"; rounds=$2; shift ;;
    --rounds=*) rounds=${1#*=} ;;
    --workloads) [ $# -ge 2 ] || die "--workloads needs a list"; workloads=$2; shift ;;
    --workloads=*) workloads=${1#*=} ;;
    --no-profile) profile=0 ;;
    --twine) [ $# -ge 2 ] || die "--twine needs a path"; twine=$2; shift ;;
    --twine=*) twine=${1#*=} ;;
    --chain) [ $# -ge 2 ] || die "--chain needs a path"; chain=$2; shift ;;
    --chain=*) chain=${1#*=} ;;
    -h|--help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
  shift
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds must be a positive number"
# Paths given relative to the caller's folder, before moving to the repo.
[ -n "$twine" ] && twine=$(realpath -m -- "$twine")
[ -n "$chain" ] && chain=$(realpath -m -- "$chain")
known=""
for f in "$bench"/workloads/*.sh; do known+="${known:+,}$(basename "$f" .sh)"; done
for w in ${workloads//,/ }; do
  [ -f "$bench/workloads/$w.sh" ] || die "unknown workload $w (known: $known)"
done

# ---- tools and build -------------------------------------------------------

need_packages=()
[ -x /usr/bin/time ] || need_packages+=(time)
if [ $profile -eq 1 ]; then
  command -v strace >/dev/null || need_packages+=(strace)
  command -v valgrind >/dev/null || need_packages+=(valgrind)
fi
if [ ${#need_packages[@]} -gt 0 ]; then
  echo "installing: ${need_packages[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need_packages[@]}" >/dev/null
fi

cd "$repo"
"$repo/scripts/ensure-tools.sh"
cmake --preset default >/dev/null
targets=(twine-bench-gen twine-dump)
[ -z "$twine" ] && targets+=(twine)
[ -f "$repo/src/tools/split/twine_split_main.cpp" ] && targets+=(twine-split twine-dump)
[ -f "$repo/src/tools/diff/twine_diff_main.cpp" ] && targets+=(twine-diff)
[ -z "$chain" ] && { [ -f "$repo/src/tools/chain/twine_chain_main.cpp" ] || [ -f "$repo/src/tools/twine_chain_main.cpp" ]; } && targets+=(twine-chain)
cmake --build --preset default -j2 --target "${targets[@]}" >/dev/null
gen="$repo/build/bench/twine-bench-gen"
dump="$repo/build/twine-dump"
twine=${twine:-$repo/build/twine}
[ -x "$twine" ] || die "no twine binary at $twine"
# A twine-chain named on the command line must be there; without the one
# of this tree, its workloads still time their baselines.
[ -z "$chain" ] || [ -x "$chain" ] || die "no twine-chain binary at $chain"
chain=${chain:-$repo/build/twine-chain}
have_chain=0
[ -x "$chain" ] && have_chain=1
split=$repo/build/twine-split
dump=$repo/build/twine-dump

for w in ${workloads//,/ }; do
  "$gen" list | grep -qx -- "$w" || die "the generator does not know workload $w"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/twine-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

# Two inputs and one output at a time: 2.1 GB for big; big-to-zst holds
# the plain merge and a compressed output beside its inputs, and its data
# records do not compress: 3.1 GB.
need_mib=$([ $quick -eq 1 ] && echo 200 || echo 3300)
free_mib=$(df -Pk "$scratch" | awk 'NR == 2 { printf "%d", $4 / 1024 }')
[ "$free_mib" -ge "$need_mib" ] || die "$scratch has $free_mib MiB free; the benchmark needs $need_mib MiB (set TMPDIR)"

# ---- machine ---------------------------------------------------------------

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
fs=$(df -PT "$scratch" | awk 'NR == 2 { print $1 " (" $2 ")" }')
echo "TWINE merge benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $cpu, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, kernel $(uname -r)"
echo "scratch: $scratch on $fs"
echo "twine:   $twine ($(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown))"
echo "chain:   $chain$([ $have_chain -eq 1 ] || echo ' (not found)')"
echo "rounds:  $rounds$([ $quick -eq 1 ] && echo ', quick sizes')"
echo

# ---- inputs ----------------------------------------------------------------

declare -A G=() tool_rounds=()
# A workload's time per pair, for targets that compare workloads.
# shellcheck disable=SC2034
declare -A pair_us_of=() net_pair_us_of=()
names=()
inputs=()
inputs_bytes=0

# Generates a workload's inputs in the scratch folder, at --quick size MIB
# per input or at the generator's own size, and loads what the generator
# says into G, names, inputs and inputs_bytes (their size in all); checks the generator's checksum against
# cksum(1), which also brings the inputs into the page cache.
make_inputs() {
  local w=$1 mib=$2 t0 t1 name pairs_list="" mib_list sum
  t0=$(now_us)
  # shellcheck disable=SC2086
  "$gen" generate "$w" "$scratch" $mib >"$scratch/expect" || return 1
  t1=$(now_us)
  G=()
  while IFS='=' read -r key value; do G[$key]=$value; done <"$scratch/expect"
  IFS=, read -ra names <<<"${G[inputs]}"
  inputs=()
  inputs_bytes=0
  for name in "${names[@]}"; do
    inputs+=("$scratch/$name.rec")
    pairs_list+="${pairs_list:+ + }${G[pairs_$name]}"
    inputs_bytes=$((inputs_bytes + ${G[bytes_$name]}))
  done
  if [ ${#names[@]} -gt 8 ]; then
    pairs_list="${#names[@]} inputs of ${G[pairs_${names[0]}]}"
    mib_list=$(calc %.1f 'b / 1048576' b="$inputs_bytes")
  else
    mib_list=$(for name in "${names[@]}"; do echo "${G[bytes_$name]}"; done |
      awk '{ m = $1 / 1048576; printf (NR > 1 ? " + " : "") (m >= 10 ? "%.0f" : "%.2f"), m }')
  fi
  printf '%-12s generated %s pairs, %s MiB in %s s; merge must write %d pairs\n' "$w" "$pairs_list" \
    "$mib_list" "$(calc %.1f '(t1 - t0) / 1e6' t0="$t0" t1="$t1")" "${G[expect_pairs]}"
  sum=$(cksum <"${inputs[0]}" | cut -d' ' -f1)
  [ "$sum" = "${G[cksum_${names[0]}]}" ] ||
    die "generator checksum ${G[cksum_${names[0]}]} disagrees with cksum $sum"
  cat "${inputs[@]:1}" >/dev/null
}

# ---- workloads -------------------------------------------------------------

failed=0
for w in ${workloads//,/ }; do
  unset -f workload_run workload_ready
  quick_mib="" workload_table=""
  tool_rounds=()
  # shellcheck source=/dev/null
  . "$bench/workloads/$w.sh"
  if declare -F workload_ready >/dev/null && ! why=$(workload_ready); then
    printf '%-12s SKIPPED: %s\n' "$w" "$why"
    note "$w: not run ($why); its targets are not judged"
    continue
  fi
  mib=""
  [ $quick -eq 1 ] && mib=$quick_mib
  if ! make_inputs "$w" "$mib"; then
    failed=1
    note "$w: the generator failed"
    continue
  fi
  if ! workload_run; then
    failed=1
    table_row "$workload_table" "$(printf '%-12s  %s' "$w" "FAILED: output wrong or a run failed")"
  fi
  rm -rf "${inputs[@]}" "$scratch"/t*.rec "$scratch/out.rec" "$scratch/quarter" "$scratch/traced" \
    "$scratch/merged.rec" "$scratch/out.rec.zst"
done

for hook in "${end_hooks[@]}"; do "$hook"; done
print_tables
print_targets $quick $failed
exit $failed
