# twine-diff against cmp, shared by the entries of the diff workloads: the
# generator's first input compared with a copy of itself (B made from A
# before the rounds, outside the timing), identical or with one word of its
# last pair changed; then the peak memory of twine-diff on the two files,
# which are in merge order.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

diff_exe=$repo/build/twine-diff
# twine-diff's median time per workload, for the targets that compare two.
declare -p diff_median_of >/dev/null 2>&1 || declare -gA diff_median_of=()

# Both tools succeed when they give the status the inputs call for (1 for
# files that differ); what they printed is checked by check_tool.
run_diff() {
  "$diff_exe" "${inputs[@]}" >"$scratch/diff.out" 2>"$scratch/stderr"
  echo $? >"$scratch/diff.status"
  [ "$(cat "$scratch/diff.status")" -le 1 ]
}
run_cmp() {
  cmp "${inputs[@]}" >"$scratch/diff.out" 2>"$scratch/stderr"
  echo $? >"$scratch/diff.status"
  [ "$(cat "$scratch/diff.status")" -le 1 ]
}

# The status both must give, and the line of detail twine-diff must print
# (empty: none, the files identical).
diff_expect_status=0
diff_expect_line=""

check_diff() {
  local status lines
  status=$(cat "$scratch/diff.status")
  [ "$status" = "$diff_expect_status" ] || { echo "status $status, expected $diff_expect_status"; return 1; }
  lines=$(sed -n '/^name  /q;p' "$scratch/diff.out")
  [ "$lines" = "$diff_expect_line" ] || { echo "detail \"$lines\", expected \"$diff_expect_line\""; return 1; }
  tail -n 1 "$scratch/diff.out" | grep -qx "$([ "$status" = 0 ] && echo identical || echo differ)" ||
    { echo "no verdict line"; return 1; }
}
check_cmp() {
  local status
  status=$(cat "$scratch/diff.status")
  [ "$status" = "$diff_expect_status" ] || { echo "status $status, expected $diff_expect_status"; return 1; }
}

# Makes B a copy of A, with the last data word of its last pair changed
# when asked, and sets what the runs must report. diff_inputs [--last]
diff_inputs() {
  local a=${inputs[0]} b=${inputs[1]} size key words
  cp "$a" "$b"
  inputs_bytes=$((2 * $(stat -c %s "$a")))
  diff_expect_status=0
  diff_expect_line=""
  [ "${1:-}" = --last ] || return 0
  size=$(stat -c %s "$b")
  # The word before the last record's trailing length field.
  printf '\x5a\x5a\x5a\x5a' | dd of="$b" bs=1 seek=$((size - 8)) conv=notrunc status=none
  # The key of the last pair as twine-diff shows it, and its data words
  # (the last length field counts their bytes).
  key=$("$dump" --labels "$a" | tail -n 1 | awk '{ printf "%-4s%10d  %-4s%10d", $5, $6, $7, $8 }')
  words=$(($(od -An -tu4 -j $((size - 4)) -N 4 "$a") / 4))
  diff_expect_status=1
  diff_expect_line="$key  data differ in 1 of $words words, the first word $words: A "
  diff_expect_line+="$(od -An -tx4 -j $((size - 8)) -N 4 "$a" | awk '{ printf "0x%s", $1 }'), B 0x5a5a5a5a"
}

diff_heads() {
  table_head diff "$(printf '%s\n%s\n%s\n%s' \
    "Comparison: diff = twine-diff A B, cmp = cmp A B, B a copy of A (diff-last: its last word" \
    "changed). Times: medians of $rounds rounds; ratios: medians of the per-round ratios, of" \
    "elapsed and (cpu) of cpu time. RSS: twine-diff's peak resident memory, one more run." \
    "$(printf '%-12s %9s %9s %8s %7s %9s %9s %8s' workload pairs "in MiB" "diff s" "cmp s" diff/cmp \
      "cpu d/c" "RSS MiB")")"
}

# Times twine-diff and cmp on the current workload's two files and adds a
# row to the table. Sets r_cmp (median twine-diff/cmp), rss (MiB) and
# t_diff (twine-diff's median time), "-" when not measured.
diff_bench() {
  local w=$1 c_cmp pairs
  r_cmp="-" rss="-" t_diff="-"
  diff_heads
  time_rounds diff cmp || return 1
  t_diff=$(med diff)
  diff_median_of[$w]=$t_diff
  r_cmp=$(calc %.2f r r="$(ratio diff cmp 3)")
  c_cmp=$(calc %.2f r r="$(ratio diff cmp 4)")
  if [ "$profile" -eq 1 ]; then
    /usr/bin/time -f '%M' -o "$scratch/rss" "$diff_exe" "${inputs[@]}" >/dev/null 2>&1
    [ $? -le 1 ] || { echo "run.sh: twine-diff failed under /usr/bin/time" >&2; return 1; }
    rss=$(calc %.1f 'k / 1024' k="$(tail -n 1 "$scratch/rss")")
  fi
  pairs=${G[pairs_${names[0]}]}
  table_row diff "$(printf '%-12s %9d %9.0f %8.3f %7.3f %9s %9s %8s' "$w" "$pairs" \
    "$(calc %.0f 'b / 1048576' b="$inputs_bytes")" "$t_diff" "$(med cmp)" "$r_cmp" "$c_cmp" "$rss")"
}

diff_ready() {
  [ -x "$diff_exe" ] || { echo "no twine-diff binary at $diff_exe"; return 1; }
}
