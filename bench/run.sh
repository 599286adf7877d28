#!/usr/bin/env bash
# Merge benchmark: times twine against three plain copies of the same bytes,
# `cat A B > C` (the floor), two `dd bs=128K` runs, and a pair-by-pair copy
# that writes each pair with its own write call, as the merge does; and, on
# eight inputs (workload many), twine-chain against `cat` of the eight and the
# chain of seven twine runs through temporary files. Runs on generated inputs
# and checks every merged output against what the generator says it must be.
#
#   bench/run.sh [--quick] [--rounds N] [--workloads LIST] [--no-profile]
#                [--twine PATH] [--chain PATH]
#
#   --quick           small inputs (a few MiB), for a first look
#   --rounds N        timed rounds per workload (default 5)
#   --workloads LIST  comma-separated subset of: big,mixed,small,alternating,dups,many
#   --no-profile      skip the peak-memory and system-call runs
#   --twine PATH      time this twine binary instead of build/twine
#   --chain PATH      time this twine-chain binary instead of build/twine-chain
#
# The inputs are made in a scratch folder under $TMPDIR (or /tmp), removed at
# the end. The page cache is warm: the inputs are read and each tool runs once
# untimed before the rounds; each run writes a fresh output (the previous one
# removed, then sync). Within a round the tools take turns in rotating order.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
quick=0
profile=1
twine=""
chain=""
workloads="big,mixed,small,alternating,dups,many"
trace_pairs_max=200000

die() { echo "run.sh: $*" >&2; exit 2; }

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
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (try --help)" ;;
  esac
  shift
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds must be a positive number"

# Input size per workload in MiB for --quick; the full sizes are the
# generator's own (500, 250, 84, 84, 100 and, for each of the eight inputs of
# many, 64 MiB per input).
declare -A quick_mib=([big]=32 [mixed]=24 [small]=4 [alternating]=4 [dups]=8 [many]=4)

# ---- tools and build -------------------------------------------------------

need_packages=()
[ -x /usr/bin/time ] || need_packages+=(time)
if [ $profile -eq 1 ]; then command -v strace >/dev/null || need_packages+=(strace); fi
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
targets=(twine twine-bench-gen)
[ -z "$chain" ] && [ -f "$repo/src/tools/twine_chain_main.cpp" ] && targets+=(twine-chain)
cmake --build --preset default -j2 --target "${targets[@]}" >/dev/null
gen="$repo/build/bench/twine-bench-gen"
twine=${twine:-$repo/build/twine}
[ -x "$twine" ] || die "no twine binary at $twine"
chain=${chain:-$repo/build/twine-chain}
# Without twine-chain the many workload still times its baselines.
have_chain=0
[ -x "$chain" ] && have_chain=1

for w in ${workloads//,/ }; do
  "$gen" list | grep -qx "$w" || die "unknown workload $w (known: $("$gen" list | paste -sd,))"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/twine-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

# Two inputs and one output at a time: 2.1 GB for the largest workload.
need_mib=$([ $quick -eq 1 ] && echo 200 || echo 2200)
free_mib=$(df -Pk "$scratch" | awk 'NR == 2 { printf "%d", $4 / 1024 }')
[ "$free_mib" -ge "$need_mib" ] || die "$scratch has $free_mib MiB free; the benchmark needs $need_mib MiB (set TMPDIR)"

# ---- helpers ---------------------------------------------------------------

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# awk does the arithmetic: calc FORMAT EXPRESSION [NAME=VALUE ...]
calc() {
  local format=$1 expr=$2; shift 2
  local vars=(); for v in "$@"; do vars+=(-v "$v"); done
  awk "${vars[@]}" "BEGIN { printf \"$format\", $expr }"
}

# median of the numbers on standard input
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The current workload's input files, in order.
inputs=()

run_twine() { "$twine" "$scratch/a.rec" "$scratch/b.rec" "$scratch/out.rec" >"$scratch/listing" 2>"$scratch/stderr"; }
run_cat() { cat "${inputs[@]}" >"$scratch/out.rec"; }
run_dd() {
  dd if="$scratch/a.rec" of="$scratch/out.rec" bs=128K status=none
  dd if="$scratch/b.rec" of="$scratch/out.rec" bs=128K oflag=append conv=notrunc status=none
}
run_pairs() { "$gen" paircopy "$scratch/out.rec" "$scratch/a.rec" "$scratch/b.rec"; }
run_chain() { "$chain" -o "$scratch/out.rec" "${inputs[@]}" >"$scratch/listing" 2>"$scratch/stderr"; }
# twine IN1 IN2 T1; twine T1 IN3 T2; ...; twine T6 IN8 OUT: each temporary
# is removed once the next run has read it.
run_runs() {
  local prev=${inputs[0]} next i last=$((${#inputs[@]} - 1))
  for ((i = 1; i <= last; i++)); do
    next=$scratch/t$i.rec
    [ "$i" -eq "$last" ] && next=$scratch/out.rec
    "$twine" "$prev" "${inputs[i]}" "$next" >"$scratch/listing" 2>"$scratch/stderr" || return 1
    [ "$i" -gt 1 ] && rm -f "$prev"
    prev=$next
  done
}

# Runs one tool with a fresh output file and sets wall_us (elapsed time, in
# microseconds) and cpu_ms (user + system time of the tool's processes).
time_run() {
  rm -f "$scratch/out.rec"
  sync
  # Read the inputs again: the system may have evicted pages of them since
  # the last run, and the runs are meant to start from a warm cache.
  cat "${inputs[@]}" >/dev/null
  local t0 t1 status TIMEFORMAT='%3U %3S'
  t0=${EPOCHREALTIME/./}
  { time "run_$1" 2>"$scratch/stderr.$1"; } 2>"$scratch/cpu"
  status=$?
  t1=${EPOCHREALTIME/./}
  if [ $status -ne 0 ]; then
    echo "run.sh: $1 failed with status $status" >&2
    cat "$scratch/stderr.$1" "$scratch/stderr" 2>/dev/null >&2
    return 1
  fi
  wall_us=$((t1 - t0))
  cpu_ms=$(awk '{ printf "%.0f", ($1 + $2) * 1000 }' "$scratch/cpu")
}

# Checks that the copy in out.rec has as many bytes as the inputs.
check_copy() {
  local size want=0 name
  for name in "${names[@]}"; do want=$((want + ${G[bytes_$name]})); done
  size=$(stat -c %s "$scratch/out.rec")
  [ "$size" = "$want" ] || { echo "the $1 copy has $size bytes, expected $want"; return 1; }
}

# Median time of a tool in seconds, from the times file.
med() { awk -v t="$1" '$2 == t { print $3 / 1e6 }' "$scratch/times" | median; }

# Median over the rounds of one tool's time over another's (column 3 of the
# times file: elapsed, column 4: cpu).
ratio() {
  awk -v a="$1" -v b="$2" -v col="$3" '{ v[$1, $2] = $col; round[$1] = 1 } END {
    for (r in round) print (v[r, b] > 0 ? v[r, a] / v[r, b] : "nan") }' "$scratch/times" | median
}

# Runs a command under strace -c -f and sets `writes` (write calls) and
# `calls` (all calls): count_calls COMMAND...
count_calls() {
  strace -c -f -o "$scratch/strace" -- "$@" >/dev/null || return 1
  # The summary table: calls in the fourth column, the call's name last.
  read -r writes calls < <(awk '
    /^[ ]*[0-9.]+[ ]+[0-9.]+[ ]+[0-9]+[ ]+[0-9]+/ {
      name = $NF; n = $4
      if (name == "total") { total = n; next }
      if (name ~ /^(write|writev|pwrite64|pwritev|pwritev2)$/) w += n
    } END { print w + 0, total + 0 }' "$scratch/strace")
}

# Checks the merged output against the generator's expectation.
check_output() {
  local size sum pairs
  size=$(stat -c %s "$scratch/out.rec")
  if [ "$size" != "${G[expect_bytes]}" ]; then
    echo "wrong size: $size bytes, expected ${G[expect_bytes]}"; return 1
  fi
  pairs=$("$gen" count "$scratch/out.rec") || { echo "bad record framing"; return 1; }
  if [ "$pairs" != "${G[expect_pairs]}" ]; then
    echo "wrong pair count: $pairs, expected ${G[expect_pairs]}"; return 1
  fi
  sum=$(cksum <"$scratch/out.rec" | cut -d' ' -f1)
  if [ "$sum" != "${G[expect_cksum]}" ]; then
    echo "wrong checksum: $sum, expected ${G[expect_cksum]}"; return 1
  fi
}

# Checks the output of a tool: a merge against the generator's expectation,
# a copy by its size (a copy that lost bytes would make a baseline too fast).
check_tool() {
  case "$1" in
    twine | chain | runs) check_output ;;
    *) check_copy "$1" ;;
  esac
}

# Times the tools given, side by side: one untimed run of each first, then
# the rounds, the tools in an order that rotates so that none always runs
# first. Every output is checked. Writes "round tool wall_us cpu_ms" lines to
# the times file and a line per round to standard output; false when a run
# failed or an output was wrong.
time_rounds() {
  local tools=("$@") tool r i why
  : >"$scratch/times"
  for ((r = -1; r < rounds; r++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      tool=${tools[(i + (r > 0 ? r : 0)) % ${#tools[@]}]}
      time_run "$tool" || return 1
      if ! why=$(check_tool "$tool"); then
        echo "  $([ $r -lt 0 ] && echo warm-up || echo "round $((r + 1))"): $tool output is WRONG: $why" >&2
        return 1
      fi
      [ $r -ge 0 ] && echo "$r $tool $wall_us $cpu_ms" >>"$scratch/times"
    done
    [ $r -ge 0 ] && awk -v r=$r -v order="${tools[*]}" '$1 == r { t[$2] = $3 / 1e6; c[$2] = $4 / 1e3 } END {
      n = split(order, o, " ")
      for (k = 1; k <= n; k++) line = line sprintf("%s%s %.3f s (cpu %.3f)", k > 1 ? ", " : "", o[k], t[o[k]], c[o[k]])
      print "  round " r + 1 ": " line }' "$scratch/times"
  done
  return 0
}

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

# ---- the many workload -----------------------------------------------------

# Peak resident memory in MiB of twine-chain on the inputs given.
chain_rss() {
  rm -f "$scratch/out.rec"
  /usr/bin/time -f '%M' -o "$scratch/rss" "$chain" -o "$scratch/out.rec" "$@" >/dev/null || return 1
  calc %.1f 'k / 1024' k="$(tail -n 1 "$scratch/rss")"
}

# Times twine-chain, cat and the chain of twine runs on the eight inputs, in
# turn, each output checked; then the memory and system calls of twine-chain.
bench_many() {
  local tools=(cat runs) why
  if [ $have_chain -eq 1 ]; then
    tools=(chain cat runs)
  else
    echo "  no twine-chain at $chain (build it, or name one with --chain): timing only cat and the twine runs"
    notes+=("many: twine-chain not timed, no binary at $chain; its targets are not judged")
  fi
  time_rounds "${tools[@]}" || return 1

  local t_chain=- r_cc=- r_cr=- c_cc=- t_cat t_runs r_rc
  t_cat=$(med cat); t_runs=$(med runs); r_rc=$(ratio runs cat 3)
  if [ $have_chain -eq 1 ]; then
    t_chain=$(calc %.3f t t="$(med chain)")
    r_cc=$(calc %.2f r r="$(ratio chain cat 3)")
    r_cr=$(calc %.2f r r="$(ratio chain runs 3)")
    c_cc=$(calc %.2f r r="$(ratio chain cat 4)")
  fi
  many_rows+=("$(printf '%-12s %7.0f %8s %7.3f %8.3f %10s %11s %9.2f %10s' "many" \
    "$(calc %.0f 'b / 1048576' b="${G[expect_bytes]}")" "$t_chain" "$t_cat" "$t_runs" "$r_cc" "$r_cr" \
    "$r_rc" "$c_cc")")
  if [ $have_chain -eq 1 ]; then
    awk -v v="$r_cc" 'BEGIN { exit !(v > 1.8) }' && missed+=("many: chain/cat $r_cc > 1.8")
    awk -v v="$r_cr" 'BEGIN { exit !(v > 0.3) }' && missed+=("many: chain/runs $r_cr > 0.3")
  fi
  [ $profile -eq 1 ] && [ $have_chain -eq 1 ] || return 0

  # The same shape at a quarter of the size: memory must not grow with the
  # inputs.
  local quarter=$scratch/quarter mib rss_q rss_f q_names=() q_inputs=() name wpp opp
  mib=$(calc %.2f 'b / 1048576' b="${G[bytes_${names[0]}]}")
  mkdir -p "$quarter"
  "$gen" generate many "$quarter" "$(calc %.2f 'm / 4' m="$mib")" >"$quarter/expect"
  IFS=, read -ra q_names < <(sed -n 's/^inputs=//p' "$quarter/expect")
  for name in "${q_names[@]}"; do q_inputs+=("$quarter/$name.rec"); done
  rss_q=$(chain_rss "${q_inputs[@]}") || { echo "twine-chain failed under /usr/bin/time" >&2; return 1; }
  rss_f=$(chain_rss "${inputs[@]}") || { echo "twine-chain failed under /usr/bin/time" >&2; return 1; }
  rm -rf "$quarter"
  rm -f "$scratch/out.rec"
  count_calls "$chain" -o "$scratch/out.rec" "${inputs[@]}" || { echo "twine-chain failed under strace" >&2; return 1; }
  why=$(check_output) || { echo "twine-chain wrote a WRONG output under strace: $why" >&2; return 1; }
  wpp=$(calc %.3f 'c / p' c="$writes" p="${G[expect_pairs]}")
  opp=$(calc %.4f 'c / p' c="$((calls - writes))" p="${G[expect_pairs]}")
  many_use_rows+=("$(printf '%-12s %12s %12s %9d %10s %10s' many \
    "$(calc '%.1f, %.1f' 'm / 4, m' m="$mib")" "$rss_q, $rss_f" "${G[expect_pairs]}" "$wpp" "$opp")")
  awk -v v="$rss_f" 'BEGIN { exit !(v > 32) }' && missed+=("many: twine-chain peak RSS $rss_f MiB > 32 MiB")
  awk -v q="$rss_q" -v f="$rss_f" 'BEGIN { exit !(f > 1.1 * q) }' &&
    missed+=("many: twine-chain peak RSS grew from $rss_q to $rss_f MiB with the inputs")
  return 0
}

# ---- workloads -------------------------------------------------------------

declare -A G
names=()
times_rows=()
many_rows=()
many_use_rows=()
notes=()
use_rows=()
failed=0
missed=()

for w in ${workloads//,/ }; do
  mib=""
  [ $quick -eq 1 ] && mib=${quick_mib[$w]}
  t0=$(now_us)
  # shellcheck disable=SC2086
  "$gen" generate "$w" "$scratch" $mib >"$scratch/expect"
  t1=$(now_us)
  G=()
  while IFS='=' read -r key value; do G[$key]=$value; done <"$scratch/expect"
  IFS=, read -ra names <<<"${G[inputs]}"
  inputs=()
  pairs_list=""
  mib_list=""
  for name in "${names[@]}"; do
    inputs+=("$scratch/$name.rec")
    pairs_list+="${pairs_list:+ + }${G[pairs_$name]}"
    mib_list+="${mib_list:+ + }$(calc %.0f 'b / 1048576' b="${G[bytes_$name]}")"
  done
  printf '%-12s generated %s pairs, %s MiB in %s s; merge must write %d pairs\n' "$w" "$pairs_list" \
    "$mib_list" "$(calc %.1f '(t1 - t0) / 1e6' t0="$t0" t1="$t1")" "${G[expect_pairs]}"

  # The generator's checksum must agree with the system's cksum; this also
  # brings the inputs into the page cache.
  sum_first=$(cksum <"${inputs[0]}" | cut -d' ' -f1)
  [ "$sum_first" = "${G[cksum_${names[0]}]}" ] ||
    die "generator checksum ${G[cksum_${names[0]}]} disagrees with cksum $sum_first"
  cat "${inputs[@]:1}" >/dev/null

  if [ "$w" = many ]; then
    bench_many || { failed=1; many_rows+=("$(printf '%-12s  %s' "$w" "FAILED: output wrong or a run failed")"); }
    rm -rf "${inputs[@]}" "$scratch"/t*.rec "$scratch/out.rec" "$scratch/quarter"
    continue
  fi

  ok=1
  time_rounds twine cat dd pairs || ok=0
  rm -f "$scratch/out.rec"
  if [ $ok -eq 0 ]; then
    failed=1
    times_rows+=("$(printf '%-12s  %s' "$w" "FAILED: output wrong or a run failed")")
    rm -f "$scratch/a.rec" "$scratch/b.rec"
    continue
  fi

  t_twine=$(med twine); t_cat=$(med cat); t_dd=$(med dd); t_pairs=$(med pairs)
  r_cat=$(ratio twine cat 3); r_dd=$(ratio twine dd 3); r_pairs=$(ratio twine pairs 3)
  c_cat=$(ratio twine cat 4); c_pairs=$(ratio twine pairs 4)
  times_rows+=("$(printf '%-12s %7.0f %8.3f %7.3f %7.3f %8.3f %10.2f %9.2f %12.2f %10.2f %12.2f' "$w" \
    "$(calc %.0f 'b / 1048576' b="${G[expect_bytes]}")" "$t_twine" "$t_cat" "$t_dd" "$t_pairs" \
    "$r_cat" "$r_dd" "$r_pairs" "$c_cat" "$c_pairs")")

  rss="-"; wpp="-"; opp="-"
  if [ $profile -eq 1 ]; then
    rm -f "$scratch/out.rec"
    /usr/bin/time -f '%M' -o "$scratch/rss" "$twine" "$scratch/a.rec" "$scratch/b.rec" \
      "$scratch/out.rec" >/dev/null || die "twine failed under /usr/bin/time"
    rss_kib=$(tail -n 1 "$scratch/rss")
    rss=$(calc %.1f 'k / 1024' k="$rss_kib")
    rm -f "$scratch/out.rec"
    # Tracing every call slows twine down many times over; workloads of
    # many pairs are traced on a smaller instance of the same shape, whose
    # calls per pair are the same but for the start-up calls.
    traced=$scratch
    traced_pairs=${G[expect_pairs]}
    if [ "$traced_pairs" -gt "$trace_pairs_max" ]; then
      traced=$scratch/traced
      mkdir -p "$traced"
      part=$(calc %.2f "b / 1048576 * $trace_pairs_max / p" b="${G[bytes_a]}" p="$traced_pairs")
      "$gen" generate "$w" "$traced" "$part" >"$traced/expect"
      traced_pairs=$(sed -n 's/^expect_pairs=//p' "$traced/expect")
    fi
    rm -f "$traced/out.rec"
    count_calls "$twine" "$traced/a.rec" "$traced/b.rec" "$traced/out.rec" || die "twine failed under strace"
    [ "$("$gen" count "$traced/out.rec")" = "$traced_pairs" ] || die "twine wrote a wrong output under strace"
    wpp=$(calc %.3f 'c / p' c="$writes" p="$traced_pairs")
    opp=$(calc %.4f 'c / p' c="$((calls - writes))" p="$traced_pairs")
    [ "$traced" != "$scratch" ] && wpp="$wpp*" && rm -rf "$traced"
    rm -f "$scratch/out.rec"

    awk -v v="$rss" 'BEGIN { exit !(v > 8) }' && missed+=("$w: peak RSS $rss MiB > 8 MiB")
    if [ "$w" = small ] || [ "$w" = alternating ]; then
      awk -v v="${wpp%\*}" 'BEGIN { exit !(v > 1) }' && missed+=("$w: $wpp write calls per pair > 1")
      awk -v v="$opp" 'BEGIN { exit !(v > 0.02) }' && missed+=("$w: $opp other calls per pair > 0.02")
    fi
  fi
  [ "$w" = big ] && awk -v v="$r_cat" 'BEGIN { exit !(v > 1.5) }' && missed+=("big: twine/cat $r_cat > 1.5")
  [ "$w" = mixed ] && awk -v v="$r_cat" 'BEGIN { exit !(v > 1.9) }' && missed+=("mixed: twine/cat $r_cat > 1.9")

  use_rows+=("$(printf '%-12s %9d %8s %10s %10s' "$w" "${G[expect_pairs]}" "$rss" "$wpp" "$opp")")
  rm -f "$scratch/a.rec" "$scratch/b.rec"
done

if [ ${#times_rows[@]} -gt 0 ]; then
  echo
  echo "Times: medians of $rounds rounds. Ratios: medians of the per-round ratios, of"
  echo "elapsed time and of cpu time (user + system). pairs: the pair-by-pair copy."
  printf '%-12s %7s %8s %7s %7s %8s %10s %9s %12s %10s %12s\n' workload "out MiB" "twine s" "cat s" \
    "dd s" "pairs s" twine/cat twine/dd twine/pairs "cpu t/cat" "cpu t/pairs"
  for row in "${times_rows[@]}"; do echo "$row"; done
fi
if [ $profile -eq 1 ] && [ ${#use_rows[@]} -gt 0 ]; then
  echo
  echo "One more twine run each under /usr/bin/time (peak resident memory) and"
  echo "strace -c -f (system calls per pair written: write calls, all other calls;"
  echo "* = traced on an instance of about $trace_pairs_max pairs of the same shape)."
  printf '%-12s %9s %8s %10s %10s\n' workload pairs "RSS MiB" "writes/p" "other/p"
  for row in "${use_rows[@]}"; do echo "$row"; done
fi
if [ ${#many_rows[@]} -gt 0 ]; then
  echo
  echo "Many inputs: chain = twine-chain -o OUT IN1 ... IN8; cat = cat of the eight;"
  echo "runs = the chain of seven twine runs through temporary files (removed in the"
  echo "timed run). Times: medians of $rounds rounds; ratios: medians of the per-round"
  echo "ratios, of elapsed time and (cpu c/cat) of cpu time. Targets: chain/cat <= 1.8,"
  echo "chain/runs <= 0.3."
  printf '%-12s %7s %8s %7s %8s %10s %11s %9s %10s\n' workload "out MiB" "chain s" "cat s" "runs s" \
    chain/cat chain/runs runs/cat "cpu c/cat"
  for row in "${many_rows[@]}"; do echo "$row"; done
  if [ ${#many_use_rows[@]} -gt 0 ]; then
    echo
    echo "twine-chain with the eight inputs at a quarter of their size and at their size:"
    echo "peak resident memory (/usr/bin/time; target <= 32 MiB, flat) and, at their"
    echo "size, system calls per pair written (strace -c -f)."
    printf '%-12s %12s %12s %9s %10s %10s\n' workload "MiB/input" "RSS MiB" pairs "writes/p" "other/p"
    for row in "${many_use_rows[@]}"; do echo "$row"; done
  fi
fi
echo
for note in "${notes[@]}"; do echo "note: $note"; done
if [ $failed -ne 0 ]; then
  echo "a run failed or wrote a WRONG output (see above)"
elif [ $quick -eq 1 ]; then
  echo "targets: not judged at --quick sizes (start-up time weighs too much there)"
elif [ ${#missed[@]} -eq 0 ]; then
  echo "targets: all met"
else
  echo "targets missed:"
  printf '  %s\n' "${missed[@]}"
fi
exit $failed
