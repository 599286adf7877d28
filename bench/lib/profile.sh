# Shared by the workload entries: peak memory (/usr/bin/time) and system
# calls (strace -c -f) of one more, untimed run of a merge program, checked
# like the timed runs.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

# Workloads of more pairs than this are traced on a smaller instance of the
# same shape: tracing every call slows a program down many times over.
trace_pairs_max=200000

# Prints the peak resident memory in KiB of a command, run once under
# /usr/bin/time; fails, with its messages, when the command does. The
# caller checks what it wrote: peak_rss_kib COMMAND...
peak_rss_kib() {
  /usr/bin/time -f '%M' -o "$scratch/rss" "$@" >/dev/null 2>"$scratch/stderr" || {
    echo "run.sh: $1 failed under /usr/bin/time" >&2
    cat "$scratch/stderr" >&2
    return 1
  }
  tail -n 1 "$scratch/rss"
}

# Prints the peak resident memory in MiB of a merge command that writes OUT,
# after checking OUT against the generator's expectation in EXPECT:
# peak_rss OUT EXPECT COMMAND...
peak_rss() {
  local out=$1 expect=$2 why kib
  shift 2
  rm -f "$out"
  kib=$(peak_rss_kib "$@") || return 1
  if ! why=$(check_merge "$out" "$expect"); then
    echo "run.sh: $1 wrote a WRONG output under /usr/bin/time: $why" >&2
    return 1
  fi
  rm -f "$out"
  calc %.1f 'k / 1024' k="$kib"
}

# Runs a command under strace -c -f and sets `writes` (write calls) and
# `calls` (all calls): count_calls COMMAND...
count_calls() {
  strace -c -f -o "$scratch/strace" -- "$@" >/dev/null 2>"$scratch/stderr" || {
    echo "run.sh: $1 failed under strace" >&2
    cat "$scratch/stderr" >&2
    return 1
  }
  # The summary table: calls in the fourth column, the call's name last.
  read -r writes calls < <(awk '
    /^[ ]*[0-9.]+[ ]+[0-9.]+[ ]+[0-9]+[ ]+[0-9]+/ {
      name = $NF; n = $4
      if (name == "total") { total = n; next }
      if (name ~ /^(write|writev|pwrite64|pwritev|pwritev2)$/) w += n
    } END { print w + 0, total + 0 }' "$scratch/strace")
}

# Makes the inputs to trace for the current workload in traced_dir, and sets
# traced_inputs (its files) and traced_pairs (the pairs its merge writes):
# the workload's own inputs when it has at most trace_pairs_max pairs, else
# a smaller instance of the same shape made by the generator, whose calls
# per pair are the same but for the start-up calls (traced_small=1 then).
traced_instance() {
  local w=$1 name mib
  traced_inputs=("${inputs[@]}")
  traced_dir=$scratch
  traced_pairs=${G[expect_pairs]}
  traced_small=0
  [ "$traced_pairs" -gt "$trace_pairs_max" ] || return 0
  traced_dir=$scratch/traced
  traced_small=1
  mkdir -p "$traced_dir"
  mib=$(calc %.4f "b / 1048576 * $trace_pairs_max / p" b="${G[bytes_${names[0]}]}" p="$traced_pairs")
  "$gen" generate "$w" "$traced_dir" "$mib" >"$traced_dir/expect" || return 1
  traced_pairs=$(expect_value "$traced_dir/expect" expect_pairs)
  traced_inputs=()
  for name in "${names[@]}"; do traced_inputs+=("$traced_dir/$name.rec"); done
}

# Traces one merge program on the current workload (on its smaller
# instance when it has many pairs) and checks the output; sets wpp and opp,
# the write calls and the other calls per pair written, and wpp_mark ("*"
# when a smaller instance was traced). profile_calls WORKLOAD twine|chain
profile_calls() {
  local w=$1 prog=$2 why
  traced_instance "$w" || return 1
  rm -f "$traced_dir/out.rec"
  if [ "$prog" = chain ]; then
    count_calls "$chain" -o "$traced_dir/out.rec" "${traced_inputs[@]}" || return 1
  else
    count_calls "$twine" "${traced_inputs[@]}" "$traced_dir/out.rec" || return 1
  fi
  if ! why=$(check_merge "$traced_dir/out.rec" "$traced_dir/expect"); then
    echo "run.sh: $prog wrote a WRONG output under strace: $why" >&2
    return 1
  fi
  wpp=$(calc %.4f 'c / p' c="$writes" p="$traced_pairs")
  opp=$(calc %.4f 'c / p' c="$((calls - writes))" p="$traced_pairs")
  wpp_mark=""
  [ "$traced_small" -eq 1 ] && wpp_mark="*"
  rm -f "$traced_dir/out.rec"
  [ "$traced_small" -eq 1 ] && rm -rf "$traced_dir"
  return 0
}

# Instructions a merge program executes under callgrind (repeatable whatever
# else the machine runs), its output checked against EXPECT:
# count_instructions OUT EXPECT COMMAND...
count_instructions() {
  local out=$1 expect=$2 why
  shift 2
  rm -f "$out"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$scratch/callgrind" || {
    echo "run.sh: $1 failed under callgrind" >&2
    tail -n 20 "$scratch/callgrind" >&2
    return 1
  }
  if ! why=$(check_merge "$out" "$expect"); then
    echo "run.sh: $1 wrote a WRONG output under callgrind: $why" >&2
    return 1
  fi
  rm -f "$out"
  sed -n 's/^==[0-9]*== Collected : //p' "$scratch/callgrind"
}

# A smallest instance of the current workload, one step in each input, in
# DIR (its expectation in DIR/expect); sets small_inputs and small_pairs.
smallest_instance() {
  local w=$1 dir=$2 name
  mkdir -p "$dir"
  "$gen" generate "$w" "$dir" 0.00001 >"$dir/expect" || return 1
  small_pairs=$(expect_value "$dir/expect" expect_pairs)
  small_inputs=()
  for name in "${names[@]}"; do small_inputs+=("$dir/$name.rec"); done
}

# twine-chain's instructions per pair written on the current workload, the
# start-up taken out: those of the whole run less those of its smallest
# instance, over the pairs between. Sets ipp ("-" without valgrind).
chain_instructions_per_pair() {
  local w=$1 dir=$scratch/smallest full small
  ipp="-"
  command -v valgrind >/dev/null || { note "$w: no valgrind, instructions not counted"; return 0; }
  smallest_instance "$w" "$dir" || return 1
  full=$(count_instructions "$scratch/out.rec" "$scratch/expect" "$chain" -o "$scratch/out.rec" "${inputs[@]}") || return 1
  small=$(count_instructions "$dir/out.rec" "$dir/expect" "$chain" -o "$dir/out.rec" "${small_inputs[@]}") || return 1
  ipp=$(calc %.0f '(f - s) / (p - q)' f="$full" s="$small" p="${G[expect_pairs]}" q="$small_pairs")
  rm -rf "$dir"
}
