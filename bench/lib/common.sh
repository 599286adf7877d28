# Shared by bench/run.sh and the workload entries: arithmetic, the programs
# timed, the timing loop, medians and ratios, and the output checks.
#
# Uses the globals that run.sh sets: scratch, gen, twine, chain, rounds, and
# those of the current workload: inputs (its input files, in order), names
# (their names without .rec), inputs_bytes (their size in all), G (what the
# generator said about them) and
# tool_rounds (a tool's largest number of timed rounds, when it has one).
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

die() { echo "run.sh: $*" >&2; exit 2; }

# Current time in microseconds.
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# awk does the arithmetic: calc FORMAT EXPRESSION [NAME=VALUE ...]
calc() {
  local format=$1 expr=$2 v vars=()
  shift 2
  for v in "$@"; do vars+=(-v "$v"); done
  awk "${vars[@]}" "BEGIN { printf \"$format\", $expr }"
}

# True when the number A is at most B: at_most A B
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 <= b + 0) }'; }
# True when the number A is less than B: below A B
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }

# Median of the numbers on standard input ("nan" when there are none).
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ---- the programs timed ----------------------------------------------------
# Each writes $scratch/out.rec; a merge's listing goes to $scratch/listing.

run_twine() { "$twine" "${inputs[0]}" "${inputs[1]}" "$scratch/out.rec" >"$scratch/listing" 2>"$scratch/stderr"; }
run_cat() { cat "${inputs[@]}" >"$scratch/out.rec"; }
run_dd() {
  dd if="${inputs[0]}" of="$scratch/out.rec" bs=128K status=none
  dd if="${inputs[1]}" of="$scratch/out.rec" bs=128K oflag=append conv=notrunc status=none
}
run_pairs() { "$gen" paircopy "$scratch/out.rec" "${inputs[@]}"; }
# The summary of the inputs, their data records passed over.
run_summary() { "$dump" --summary "${inputs[@]}" >"$scratch/summary" 2>"$scratch/stderr"; }
run_split() {
  mkdir -p "$scratch/split"
  "$split" --by name -d "$scratch/split" "${inputs[@]}" >"$scratch/listing" 2>"$scratch/stderr"
}
run_chain() { "$chain" -o "$scratch/out.rec" "${inputs[@]}" >"$scratch/listing" 2>"$scratch/stderr"; }
# twine-chain taking only the pairs of the workload's selected name.
run_select() {
  "$chain" -o "$scratch/out.rec" --name "${G[select_name]}" "${inputs[@]}" >"$scratch/listing" \
    2>"$scratch/stderr"
}
# twine IN1 IN2 T1; twine T1 IN3 T2; ...; twine Tn-2 INn OUT: each temporary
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

# ---- output checks ---------------------------------------------------------

# One value of a generator's key=value file: expect_value FILE KEY
expect_value() { sed -n "s/^$2=//p" "$1"; }

# Checks a merged output against the expectation the generator printed to
# EXPECT (a key=value file): its size, its pair framing and count, its
# cksum; those of the keys PREFIX_bytes, ... (default expect). Prints what
# is wrong and fails. check_merge OUT EXPECT [PREFIX]
check_merge() {
  local out=$1 expect=$2 p=${3:-expect} size pairs sum want
  size=$(stat -c %s "$out")
  want=$(expect_value "$expect" "${p}_bytes")
  [ "$size" = "$want" ] || { echo "wrong size: $size bytes, expected $want"; return 1; }
  pairs=$("$gen" count "$out") || { echo "bad record framing"; return 1; }
  want=$(expect_value "$expect" "${p}_pairs")
  [ "$pairs" = "$want" ] || { echo "wrong pair count: $pairs, expected $want"; return 1; }
  sum=$(cksum <"$out" | cut -d' ' -f1)
  want=$(expect_value "$expect" "${p}_cksum")
  [ "$sum" = "$want" ] || { echo "wrong checksum: $sum, expected $want"; return 1; }
}

# Checks that the copy in out.rec has as many bytes as the inputs (a copy
# that lost bytes would make a baseline too fast): check_copy TOOL
check_copy() {
  local size
  size=$(stat -c %s "$scratch/out.rec")
  [ "$size" = "$inputs_bytes" ] || { echo "the $1 copy has $size bytes, expected $inputs_bytes"; return 1; }
}

# Checks a summary of the inputs: its totals lines must count every pair
# and byte of them (a summary that stopped early would be too fast).
check_summary() {
  local want_pairs=0 name got
  for name in "${names[@]}"; do want_pairs=$((want_pairs + ${G[pairs_$name]})); done
  got=$(awk '$1 == "total" { p += $(NF - 1); b += $NF } END { printf "%d %d", p, b }' "$scratch/summary")
  [ "$got" = "$want_pairs $inputs_bytes" ] ||
    { echo "the summary counts $got (pairs, bytes), expected $want_pairs $inputs_bytes"; return 1; }
}

# Checks the files of a split, then removes them (outside the timed run: a
# removal of hundreds of MiB costs the system time of its own): each file's
# framing and pairs, together as many pairs and bytes as the inputs hold,
# and each name's pairs all in its own file.
check_split() {
  local f pairs=0 bytes=0 n want_pairs=0 name
  for name in "${names[@]}"; do want_pairs=$((want_pairs + ${G[pairs_$name]})); done
  for f in "$scratch"/split/* "$scratch"/split/.*; do
    [ -f "$f" ] || continue
    case "$f" in */split/.*) echo "a new file left behind: $f"; return 1 ;; esac
    n=$("$gen" count "$f") || { echo "bad record framing in $f"; return 1; }
    name=$(basename "$f" .rec)
    "$dump" --labels "$f" | awk -v want="$name" '$1 == "pair" && $7 != want { bad = 1 } END { exit bad }' ||
      { echo "$f holds a pair of another name"; return 1; }
    pairs=$((pairs + n))
    bytes=$((bytes + $(stat -c %s "$f")))
  done
  rm -rf "$scratch/split"
  [ "$pairs" = "$want_pairs" ] || { echo "the files hold $pairs pairs, expected $want_pairs"; return 1; }
  [ "$bytes" = "$inputs_bytes" ] || { echo "the files hold $bytes bytes, expected $inputs_bytes"; return 1; }
}

# Checks the output of a tool: a merge against the generator's expectation,
# a split by its files, a copy by its size, a summary by its totals.
check_tool() {
  case "$1" in
    twine | chain | runs) check_merge "$scratch/out.rec" "$scratch/expect" ;;
    select) check_merge "$scratch/out.rec" "$scratch/expect" select ;;
    summary) check_summary ;;
    split) check_split ;;
    # A tool a workload entry brings may bring its own check.
    *) if declare -F "check_$1" >/dev/null; then "check_$1"; else check_copy "$1"; fi ;;
  esac
}

# ---- timing ----------------------------------------------------------------

# Runs one tool with a fresh output file and sets wall_us (elapsed time, in
# microseconds), cpu_ms (user + system time of the tool's processes) and
# user_ms (user time alone). Fails, with the tool's messages, when it does.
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
    cat "$scratch/stderr.$1" "$scratch/stderr" >&2 2>/dev/null
    return 1
  fi
  wall_us=$((t1 - t0))
  read -r cpu_ms user_ms < <(awk '{ printf "%.0f %.0f\n", ($1 + $2) * 1000, $1 * 1000 }' "$scratch/cpu")
}

# Times the tools given, side by side: one untimed run of each first, then
# the rounds; a tool with a tool_rounds entry runs in that many rounds only.
# Every output is checked. Writes "round tool wall_us cpu_ms user_ms" lines
# to the times file and a line per round to standard output; fails when a
# run failed or an output was wrong.
#
# The first round takes the tools in the order given, each later one in a
# shuffle of its own (two take turns at going first), the same for the same
# round in every run of the script, so that no tool always runs first or
# always follows the same one: a run starts from the page cache and free
# memory the run before it left, and with a fixed cycle one tool always
# started where the pair copy's small writes had been freed (twine-chain on
# big: 1.56 of cat after it, 0.85 after cat or dd).
time_rounds() {
  local tools=("$@") order tool r i j t why ran
  : >"$scratch/times"
  for ((r = -1; r < rounds; r++)); do
    ran=()
    order=("${tools[@]}")
    if [ "$r" -gt 0 ] && [ ${#order[@]} -eq 2 ]; then
      # Two take turns at going first.
      [ $((r % 2)) -eq 1 ] && order=("${tools[1]}" "${tools[0]}")
    elif [ "$r" -gt 0 ]; then
      RANDOM=$r
      for ((i = ${#order[@]} - 1; i > 0; i--)); do
        j=$((RANDOM % (i + 1)))
        t=${order[i]} order[i]=${order[j]} order[j]=$t
      done
    fi
    for tool in "${order[@]}"; do
      [ "$r" -ge "${tool_rounds[$tool]:-$rounds}" ] && continue
      time_run "$tool" || return 1
      if ! why=$(check_tool "$tool"); then
        echo "  $([ $r -lt 0 ] && echo warm-up || echo "round $((r + 1))"): $tool output is WRONG: $why" >&2
        return 1
      fi
      [ $r -ge 0 ] && echo "$r $tool $wall_us $cpu_ms $user_ms" >>"$scratch/times"
      ran+=("$tool")
    done
    [ $r -ge 0 ] && awk -v r=$r -v order="${ran[*]}" '$1 == r { t[$2] = $3 / 1e6; c[$2] = $4 / 1e3 } END {
      n = split(order, o, " ")
      for (k = 1; k <= n; k++) line = line sprintf("%s%s %.3f s (cpu %.3f)", k > 1 ? ", " : "", o[k], t[o[k]], c[o[k]])
      print "  round " r + 1 ": " line }' "$scratch/times"
  done
  return 0
}

# Median elapsed time of a tool in seconds, from the times file.
med() { awk -v t="$1" '$2 == t { print $3 / 1e6 }' "$scratch/times" | median; }

# Median over the rounds of a tool's user time per pair written, in
# microseconds: user_per_pair TOOL PAIRS
user_per_pair() {
  awk -v t="$1" -v p="$2" '$2 == t { print $5 * 1000 / p }' "$scratch/times" | median
}

# Median, over the rounds that timed both, of one tool's time over
# another's (column 3 of the times file: elapsed, column 4: cpu):
# ratio TOOL BASELINE COLUMN
ratio() {
  awk -v a="$1" -v b="$2" -v col="$3" '{ v[$1, $2] = $col; seen[$1, $2] = 1; round[$1] = 1 } END {
    for (r in round) if (seen[r, a] && seen[r, b]) print (v[r, b] > 0 ? v[r, a] / v[r, b] : "nan") }' \
    "$scratch/times" | median
}
